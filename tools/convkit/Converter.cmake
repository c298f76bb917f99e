# Helpers shared by the sibling converter programs (they do not link the library).
# Included by each converter's CMakeLists.txt; the first one defines the kit.
if(NOT TARGET convkit)
  add_library(convkit STATIC ${CMAKE_CURRENT_LIST_DIR}/ConvKit.cpp)
  target_include_directories(convkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(convkit PUBLIC PkgConfig::MINIZIP ZLIB::ZLIB Threads::Threads)
endif()

# Each converter lands in the default Data folder, where the library looks for it.
function(lumarik_converter target outdir outname)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${outname}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/Data/${outdir})
  # The data target is defined after the tools; attach once the top folder is read.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL add_dependencies lumarik_data ${target})")
endfunction()
