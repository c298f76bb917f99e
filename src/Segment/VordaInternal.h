// The instance table and the pool behind CVorda, for the engine's start-up and shut-down.
#pragma once
#include <cstdint>

class CMainSystem;
class CVorda;

// A slot value that names no instance.
const uint32_t kNoVordaSlot = 0xFFFFFFFFu;

// Makes the table of 5 slots with the engine's own instance in slot 0 (under the engine mutex).
void InstanceTableCreate(CMainSystem* pOwn);
// Deletes every pooled CVorda, detaches every other live CVorda from its slot, then deletes every
// instance in the table and frees it. Called with the initialised flag already cleared.
void InstanceTableDestroy();
// Number of pooled instances (for tests and diagnostics).
int PoolSize();

// A claimed CVorda from the pool, made when none is free.
CVorda* AcquirePooledInstance();
