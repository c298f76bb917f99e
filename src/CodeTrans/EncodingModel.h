// The encoding-recognition model "CodeTrans.model" used by DetectEncoding.
#pragma once
#include <string>

// 0, or -1 (no file or short first table), -2, -3, -4, -127; every failure frees what was loaded.
int LoadEncodingModel(const std::string& strPath);
void FreeEncodingModel();
