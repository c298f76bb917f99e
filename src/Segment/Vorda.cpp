// CVorda: a host's handle on one pipeline instance, and the pool of instances lent to the library.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "CVorda.h"
#include "foundation/LastError.h"
#include "Segment/MainSystem.h"
#include "Segment/SegEngine.h"
#include "Segment/VordaInternal.h"

namespace {

// One slot of the instance table; copies of a CVorda share it, the last one frees the instance.
struct Slot {
  CMainSystem* pInstance = nullptr;
  int nRefs = 0;
};

// The tables outlive every static object, so a host's CVorda destroyed at process exit is harmless.
// Under EngineMutex().
std::vector<Slot>& g_vSlots = *new std::vector<Slot>();
std::unordered_set<CVorda*>& g_setLive = *new std::unordered_set<CVorda*>();

// Under PoolMutex().
std::vector<CVorda*>& g_vPool = *new std::vector<CVorda*>();
std::condition_variable& g_cvReleased = *new std::condition_variable();

// The first free slot from 1 upwards, growing the table by 5; under the engine mutex.
uint32_t TakeSlot(CMainSystem* pInstance) {
  size_t i = 1;
  while (i < g_vSlots.size() && g_vSlots[i].pInstance) ++i;
  if (i >= g_vSlots.size()) g_vSlots.resize(std::max<size_t>(g_vSlots.size(), 1) + 5);
  g_vSlots[i].pInstance = pInstance;
  g_vSlots[i].nRefs = 1;
  return (uint32_t)i;
}

// Drops one reference; the instance to delete (outside the lock) when it was the last.
CMainSystem* DropRef(uint32_t nSlot) {
  if (nSlot == kNoVordaSlot || nSlot >= g_vSlots.size() || !g_vSlots[nSlot].pInstance) return nullptr;
  Slot& slot = g_vSlots[nSlot];
  if (--slot.nRefs > 0) return nullptr;
  CMainSystem* p = slot.pInstance;
  slot = Slot();
  return p;
}

}  // namespace

struct CVordaAccess {
  static CMainSystem* Lookup(const CVorda* pVorda) {
    if (!g_seg.bInitialised) return nullptr;
    std::lock_guard<std::mutex> lock(EngineMutex());
    uint32_t n = pVorda->m_nHandle;
    if (n == kNoVordaSlot || n >= g_vSlots.size()) return nullptr;
    return g_vSlots[n].pInstance;
  }
  static void Detach(CVorda* pVorda) {
    pVorda->m_nHandle = kNoVordaSlot;
    pVorda->m_bAvailable = false;
  }
  // Claims a free pooled instance under the pool mutex.
  static CVorda* ClaimFree() {
    std::lock_guard<std::mutex> lock(PoolMutex());
    for (CVorda* p : g_vPool) {
      if (p->m_bAvailable && p->m_nBusy == 0 && !p->m_bSwitching) {
        p->m_bAvailable = false;
        p->m_nBusy = 1;
        return p;
      }
    }
    return nullptr;
  }
};

void InstanceTableCreate(CMainSystem* pOwn) {
  std::lock_guard<std::mutex> lock(EngineMutex());
  g_vSlots.assign(5, Slot());
  g_vSlots[0].pInstance = pOwn;
  g_vSlots[0].nRefs = 1;
}

void InstanceTableDestroy() {
  std::vector<CVorda*> vPool;
  {
    std::lock_guard<std::mutex> lock(PoolMutex());
    vPool.swap(g_vPool);
  }
  for (CVorda* p : vPool) delete p;
  std::vector<Slot> vSlots;
  {
    std::lock_guard<std::mutex> lock(EngineMutex());
    for (CVorda* p : g_setLive) CVordaAccess::Detach(p);
    vSlots.swap(g_vSlots);
  }
  for (Slot& slot : vSlots) delete slot.pInstance;
}

int PoolSize() {
  std::lock_guard<std::mutex> lock(PoolMutex());
  return (int)g_vPool.size();
}

CVorda* AcquirePooledInstance() {
  if (CVorda* p = CVordaAccess::ClaimFree()) return p;
  // The pool mutex is free here: the new instance takes the engine mutex.
  CVorda* pNew = new CVorda();
  pNew->SetAvailable(false);
  std::lock_guard<std::mutex> lock(PoolMutex());
  g_vPool.push_back(pNew);
  return pNew;
}

CVorda::CVorda() : m_nHandle(kNoVordaSlot), m_bAvailable(false), m_nBusy(0), m_bSwitching(false) {
  if (!g_seg.bInitialised) return;
  CMainSystem* pInstance = nullptr;
  try {
    pInstance = new CMainSystem(0);
  } catch (...) {
    LogError("Cannot build object  CSegment");
    return;
  }
  std::lock_guard<std::mutex> lock(EngineMutex());
  g_setLive.insert(this);
  if (!g_seg.bInitialised || g_vSlots.empty()) {
    delete pInstance;
    return;
  }
  m_nHandle = TakeSlot(pInstance);
  m_bAvailable = true;
}

CVorda::CVorda(const CVorda& other) : m_nHandle(kNoVordaSlot), m_bAvailable(false), m_nBusy(0), m_bSwitching(false) {
  {
    std::lock_guard<std::mutex> lock(EngineMutex());
    g_setLive.insert(this);
    uint32_t n = other.m_nHandle;
    if (n != kNoVordaSlot && n < g_vSlots.size() && g_vSlots[n].pInstance) {
      ++g_vSlots[n].nRefs;
      m_nHandle = n;
    }
  }
  std::lock_guard<std::mutex> lock(PoolMutex());
  m_bAvailable = other.m_bAvailable;
  m_nBusy = other.m_nBusy;
  m_bSwitching = other.m_bSwitching;
}

CVorda::~CVorda() {
  CMainSystem* pFree = nullptr;
  {
    std::lock_guard<std::mutex> lock(EngineMutex());
    g_setLive.erase(this);
    pFree = DropRef(m_nHandle);
    m_nHandle = kNoVordaSlot;
  }
  delete pFree;
}

CVorda& CVorda::operator=(const CVorda& other) {
  if (this == &other) return *this;
  CMainSystem* pFree = nullptr;
  {
    std::lock_guard<std::mutex> lock(EngineMutex());
    uint32_t n = other.m_nHandle;
    bool bValid = n != kNoVordaSlot && n < g_vSlots.size() && g_vSlots[n].pInstance;
    if (bValid) ++g_vSlots[n].nRefs;
    pFree = DropRef(m_nHandle);
    m_nHandle = bValid ? n : kNoVordaSlot;
  }
  delete pFree;
  std::lock_guard<std::mutex> lock(PoolMutex());
  m_bAvailable = other.m_bAvailable;
  m_nBusy = other.m_nBusy;
  m_bSwitching = other.m_bSwitching;
  return *this;
}

uint32_t CVorda::GetHandle() {
  std::lock_guard<std::mutex> lock(EngineMutex());
  return m_nHandle;
}

bool CVorda::IsAvailable() {
  std::lock_guard<std::mutex> lock(PoolMutex());
  return m_bAvailable && m_nBusy == 0;
}

bool CVorda::SetAvailable(bool available) {
  std::unique_lock<std::mutex> lock(PoolMutex());
  if (m_bSwitching) return false;
  m_bSwitching = true;
  if (available) {
    if (m_nBusy > 0) --m_nBusy;  // a release without a claim leaves 0
    m_bAvailable = true;
    m_bSwitching = false;
    g_cvReleased.notify_all();
    return true;
  }
  if (!m_bAvailable) {
    m_bSwitching = false;
    return false;
  }
  m_bAvailable = false;
  // The wait leaves the pool mutex to other threads.
  g_cvReleased.wait(lock, [this] { return m_nBusy == 0; });
  ++m_nBusy;
  m_bSwitching = false;
  if (m_nBusy <= 1 && !m_bAvailable) return true;
  --m_nBusy;
  m_bAvailable = true;
  g_cvReleased.notify_all();
  return false;
}

const char* CVorda::ParagraphProcess(const char* text, int posTagged) {
  try {
    CMainSystem* p = CVordaAccess::Lookup(this);
    if (!p) return "";
    return p->ParagraphProcess(text, posTagged, true);
  } catch (...) {
    return "";
  }
}

const result_t* CVorda::ParagraphProcessA(const char* text, int* count, bool useUserDict) {
  try {
    if (!g_seg.bInitialised) return nullptr;
    CMainSystem* p = CVordaAccess::Lookup(this);
    if (!p) {
      if (count) *count = 0;
      return nullptr;
    }
    std::string strScratch;
    int n = p->ParagraphProcessA(text, strScratch, 1, useUserDict, false);
    if (count) *count = n;
    return p->GetResults(nullptr);
  } catch (...) {
    if (count) *count = 0;
    return nullptr;
  }
}

int CVorda::GetParagraphProcessAWordCount(const char* text) {
  try {
    CMainSystem* p = CVordaAccess::Lookup(this);
    if (!p) return 0;
    std::string strScratch;
    return p->ParagraphProcessA(text, strScratch, 1, true, false);
  } catch (...) {
    return 0;
  }
}

void CVorda::ParagraphProcessAW(int count, result_t* out) {
  CMainSystem* p = CVordaAccess::Lookup(this);
  if (!p || !out) return;
  int n = 0;
  const result_t* pResults = p->GetResults(&n);
  if (count != n || n <= 0) return;
  std::memcpy(out, pResults, (size_t)n * sizeof(result_t));
}

const char* CVorda::WordFreqStat(const char* text, bool contentWordsOnly) {
  try {
    CMainSystem* p = CVordaAccess::Lookup(this);
    if (!p) return nullptr;
    return p->WordFreqStat(text, contentWordsOnly);
  } catch (...) {
    return nullptr;
  }
}

double CVorda::FileProcess(const char* source, const char* destination, int posTagged) {
  try {
    CMainSystem* p = CVordaAccess::Lookup(this);
    if (!p) return 0;
    // File names are UTF-8 bytes here: the paths are used as given.
    return p->FileProcess(source, destination, posTagged);
  } catch (...) {
    return 0;
  }
}
