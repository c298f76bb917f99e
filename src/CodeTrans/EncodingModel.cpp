// Placeholder until the encoding model lands.
#include "EncodingModel.h"

int LoadEncodingModel(const std::string&) { return 0; }
void FreeEncodingModel() {}
