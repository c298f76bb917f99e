# One static library per folder under src/, each linking only the layers below it.
# Each layer sees its own folder and those below through a view folder of links in the build tree, so an
# include of a higher layer ("Checker/X.h" from Docx) does not compile.
set(LUMARIK_LAYER_VIEWS ${PROJECT_BINARY_DIR}/layers)

# lumarik_layer(NAME [DEPS lower...] [HEADERS public headers from include/ ...])
function(lumarik_layer name)
  cmake_parse_arguments(L "" "" "DEPS;HEADERS" ${ARGN})
  set(view ${LUMARIK_LAYER_VIEWS}/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${view}/${name} SYMBOLIC)
  foreach(h ${L_HEADERS})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/include/${h} ${view}/${h} SYMBOLIC)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  set(target lumarik_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${view})
    target_compile_definitions(${target} PUBLIC LUMARIK_BUILDING_LIBRARY)
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  else()
    # A layer whose folder holds no source yet still carries its view and its dependencies.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${view})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMARIK_LAYERS ${target})
endfunction()

file(MAKE_DIRECTORY ${PROJECT_SOURCE_DIR}/src/ZMT ${PROJECT_SOURCE_DIR}/src/Vexkel)
lumarik_layer(foundation)
target_link_libraries(lumarik_foundation PUBLIC
  PkgConfig::JSONCPP PkgConfig::MINIZIP PkgConfig::PCRE2 ZLIB::ZLIB CURL::libcurl Threads::Threads)
lumarik_layer(CodeTrans DEPS lumarik_foundation)
lumarik_layer(Segment DEPS lumarik_CodeTrans HEADERS CVorda.h)
lumarik_layer(Docx DEPS lumarik_CodeTrans)
lumarik_layer(ZMT DEPS lumarik_Segment lumarik_Docx)
lumarik_layer(Vexkel DEPS lumarik_Segment lumarik_Docx)
lumarik_layer(Checker DEPS lumarik_ZMT lumarik_Vexkel)
lumarik_layer(API DEPS lumarik_Checker HEADERS LumarikAPI.h)

# In-tree tools, tests and benchmarks reach every internal class through one aggregate.
add_library(lumarik_core INTERFACE)
target_link_libraries(lumarik_core INTERFACE lumarik_API)
target_include_directories(lumarik_core INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
