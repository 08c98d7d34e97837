// Bullet's memory, kept apart from the rest of the program's heap.
//
// Bullet's dynamic tree (the broadphase) reorders its nodes by comparing their addresses
// (btDbvt::optimizeIncremental), and that order decides the order of the contact pairs and so of
// the solver. With Bullet on the common heap, any change to how the rest of the program allocates
// (a new field in a component, a different allocation pattern in game code, another malloc
// tuning) moved the nodes and changed the outcome of a race: the same seed gave the same race only
// for the same binary. Here every Bullet block comes from one reserved address range, carved in
// allocation order and reused per size class, so the addresses Bullet compares follow from its
// own sequence of allocations alone.
#include <LinearMath/btAlignedAllocator.h>
#include <sys/mman.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace velkaro::physics_detail {

namespace {

// Address space only: pages are committed as the range is used.
constexpr std::size_t kReserve = std::size_t{64} << 30;
constexpr std::size_t kGrain = 16;    // block sizes are multiples of this; the header is one grain
constexpr std::size_t kSmall = 4096;  // up to here a class per grain; above, powers of two
constexpr std::size_t kSmallClasses = kSmall / kGrain;
constexpr std::size_t kClasses = kSmallClasses + 64;

struct Arena {
  std::mutex mutex;
  std::byte* base = nullptr;
  std::size_t used = 0;
  std::size_t live = 0;                           // blocks of the range handed out, not given back
  std::array<std::vector<void*>, kClasses> free;  // per class, blocks given back
};

Arena& TheArena() {
  static Arena* arena = new Arena;  // never destroyed: Bullet objects may outlive static destructors
  return *arena;
}

std::size_t ClassOf(std::size_t bytes, std::size_t& blockBytes) {
  if (bytes <= kSmall) {
    blockBytes = (bytes + kGrain - 1) / kGrain * kGrain;
    if (blockBytes == 0) blockBytes = kGrain;
    return blockBytes / kGrain - 1;
  }
  std::size_t k = 0;
  blockBytes = kSmall * 2;
  while (blockBytes < bytes) {
    blockBytes *= 2;
    ++k;
  }
  return kSmallClasses + k;
}

struct Header {
  std::uint32_t sizeClass;
  std::uint32_t magic;
};
constexpr std::uint32_t kMagic = 0x42756c6c;  // "Bull"
static_assert(sizeof(Header) <= kGrain);

bool Owns(const Arena& a, const void* p) {
  const auto* b = static_cast<const std::byte*>(p);
  return a.base && b >= a.base && b < a.base + kReserve;
}

void* Allocate(std::size_t size, int alignment) {
  assert(alignment > 0 && static_cast<std::size_t>(alignment) <= kGrain &&
         "Bullet asks for 16-byte alignment at most");
  (void)alignment;
  Arena& a = TheArena();
  std::size_t blockBytes = 0;
  const std::size_t c = ClassOf(size, blockBytes);
  std::lock_guard lock(a.mutex);
  if (!a.free[c].empty()) {
    void* p = a.free[c].back();
    a.free[c].pop_back();
    ++a.live;
    return p;
  }
  if (!a.base || a.used + kGrain + blockBytes > kReserve) {
    // No range (or it is used up): the common heap, without the ordering guarantee.
    auto* raw = static_cast<std::byte*>(std::aligned_alloc(kGrain, kGrain + blockBytes));
    if (!raw) throw std::bad_alloc();
    *reinterpret_cast<Header*>(raw) = Header{static_cast<std::uint32_t>(c), 0};
    return raw + kGrain;
  }
  std::byte* raw = a.base + a.used;
  a.used += kGrain + blockBytes;
  ++a.live;
  *reinterpret_cast<Header*>(raw) = Header{static_cast<std::uint32_t>(c), kMagic};
  return raw + kGrain;
}

void Free(void* p) {
  if (!p) return;
  Arena& a = TheArena();
  std::byte* raw = static_cast<std::byte*>(p) - kGrain;
  std::lock_guard lock(a.mutex);
  if (!Owns(a, p)) {
    std::free(raw);
    return;
  }
  const Header h = *reinterpret_cast<const Header*>(raw);
  assert(h.magic == kMagic && h.sizeClass < kClasses && "a block of this arena");
  a.free[h.sizeClass].push_back(p);
  // Once everything is given back (the last physics world is gone), start the range afresh: the
  // next world then lays its blocks out exactly as the first one did, so a race run after others
  // in one process is the same race as in a process of its own.
  if (--a.live == 0) {
    a.used = 0;
    for (std::vector<void*>& list : a.free) list.clear();
  }
}

struct Install {
  Install() {
    Arena& a = TheArena();
    void* range =
        mmap(nullptr, kReserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    a.base = range == MAP_FAILED ? nullptr : static_cast<std::byte*>(range);
    btAlignedAllocSetCustomAligned(Allocate, Free);
  }
};

}  // namespace

// Before main, so no Bullet block is ever taken from the common heap (physics.cpp refers to
// this, which keeps the file in every program that uses the physics).
void InstallBulletMemory() { static Install install; }
const bool kBulletMemoryInstalled = (InstallBulletMemory(), true);

}  // namespace velkaro::physics_detail
