// The segmentation engine's exported class and record. A host needs only this header and the library.
// The engine must be running (PRAXEL_Init) before a CVorda is made; texts are in the engine's callers'
// encoding (UTF-8 after PRAXEL_Init).
#pragma once
#include <stdint.h>

#ifndef LUMARIK_VORDA_EXPORT
#define LUMARIK_VORDA_EXPORT __attribute__((visibility("default")))
#endif

// One word of a segmented text (64 bytes, little-endian, fields back to back).
struct LUMARIK_VORDA_EXPORT result_t {
  int32_t offset;        // byte offset of the word in the caller's text
  int32_t byteLength;    // length of the word in bytes of the caller's text
  char posName[40];      // POS name, NUL-terminated; empty for a separator
  int32_t posIndex;      // index of the POS name in the selected POS map; 255 none
  int32_t wordId;        // id in the core (or English) dictionary; -1 none
  int32_t wordKind;      // 0 dictionary word, 1 user/field word, 2 person name; English: word shape
  int32_t wordWeight;    // -1000 x ln((f + 0.05) / (T + 0.05 x N)), integer part
};

// A segmentation instance owned by the host. No virtual functions; 16 bytes.
// Copies share the instance: it is freed when the last copy naming it goes away.
class LUMARIK_VORDA_EXPORT CVorda {
 public:
  CVorda();
  CVorda(const CVorda& other);
  ~CVorda();
  CVorda& operator=(const CVorda& other);

  uint32_t GetHandle();
  bool IsAvailable();
  // false claims the instance, true releases it.
  bool SetAvailable(bool available);

  // The output text; owned by the instance, valid until its next call.
  const char* ParagraphProcess(const char* text, int posTagged);
  // The instance's record array; *count receives the number of records.
  const result_t* ParagraphProcessA(const char* text, int* count, bool useUserDict);
  int GetParagraphProcessAWordCount(const char* text);
  // Copies the current records when count equals their number; otherwise copies nothing.
  void ParagraphProcessAW(int count, result_t* out);
  const char* WordFreqStat(const char* text, bool contentWordsOnly);
  // Kilobytes (1000 bytes) per second.
  double FileProcess(const char* source, const char* destination, int posTagged);

 private:
  friend struct CVordaAccess;
  uint32_t m_nHandle;
  bool m_bAvailable;
  int32_t m_nBusy;
  bool m_bSwitching;
};

#ifdef __cplusplus
static_assert(sizeof(result_t) == 64, "result_t is 64 bytes");
static_assert(sizeof(CVorda) == 16, "CVorda is 16 bytes");
#endif
