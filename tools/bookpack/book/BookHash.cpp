// XXH3 is compiled in (header-only) so that every build, the Windows ones included, hashes
// with exactly the same code and needs no library beside the executable.
#include "tools/bookpack/book/BookHash.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "BookFormat/BookFormat.h"

namespace bookpack {
namespace {

// Feeds every entry into two running XXH3 states, one for the whole book and one restarted per
// entry, and writes their digests as hex. An entry goes through BeginEntry, Update and EndEntry in
// that order, or through WholeEntry alone; both routes give the book state the same bytes. Either
// way the entry's digest passes through UniqueKey, which records it in the table of given keys, so
// entry order decides both the book id and which duplicate gets a rehashed key.
struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using StatePtr = std::unique_ptr<XXH3_state_t, StateDeleter>;

StatePtr NewState() {
  StatePtr state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) throw std::bad_alloc();
  return state;
}

// The canonical form is big-endian on every machine, so the text starts with the high half and
// does not depend on byte order.
std::string Hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(2 * sizeof canonical.digest, '0');
  size_t at = 0;
  for (unsigned char byte : canonical.digest) {
    out[at++] = kDigits[byte >> 4];
    out[at++] = kDigits[byte & 15];
  }
  return out;
}

}  // namespace

struct BookHasher::States {
  StatePtr book = NewState();
  StatePtr entry = NewState();
};

BookHasher::BookHasher() : states_(std::make_unique<States>()) {}
BookHasher::~BookHasher() = default;

void BookHasher::BeginEntry(std::string_view name, int32_t dataLength) {
  const unsigned char zero = 0;
  unsigned char length[4];
  book::StoreInt32(length, dataLength);
  XXH3_128bits_update(states_->book.get(), name.data(), name.size());
  // Ends the name, so that "ab" with data "c" and "a" with data "bc" hash differently.
  XXH3_128bits_update(states_->book.get(), &zero, 1);
  XXH3_128bits_update(states_->book.get(), length, sizeof length);
  XXH3_128bits_reset(states_->entry.get());
  XXH3_128bits_update(states_->entry.get(), name.data(), name.size());
  XXH3_128bits_update(states_->entry.get(), &zero, 1);
}

void BookHasher::Update(std::span<const unsigned char> data) {
  XXH3_128bits_update(states_->book.get(), data.data(), data.size());
  XXH3_128bits_update(states_->entry.get(), data.data(), data.size());
}

std::string BookHasher::EndEntry() {
  const XXH128_hash_t hash = XXH3_128bits_digest(states_->entry.get());
  return UniqueKey({hash.high64, hash.low64});
}

std::string BookHasher::WholeEntry(size_t nameLength, std::span<const unsigned char> named) {
  unsigned char length[4];
  // Needs named to hold at least the name and its zero byte, or the subtraction wraps; 16 bytes
  // with a 5-byte name leave 10 of data.
  book::StoreInt32(length, static_cast<int32_t>(named.size() - nameLength - 1));
  XXH3_state_t* book = states_->book.get();
  XXH3_128bits_update(book, named.data(), nameLength + 1);
  XXH3_128bits_update(book, length, sizeof length);
  XXH3_128bits_update(book, named.data() + nameLength + 1, named.size() - nameLength - 1);
  const XXH128_hash_t hash = XXH3_128bits(named.data(), named.size());
  return UniqueKey({hash.high64, hash.low64});
}

std::string BookHasher::UniqueKey(Key key) {
  // XXH128_hash_t declares its low half first, Key its high half.
  std::string text = Hex({key.low, key.high});
  while (!Remember(key)) {
    // Hashes the 32 hex characters, not the 16 raw bytes; a third identical entry goes through two
    // rounds.
    const XXH128_hash_t again = XXH3_128bits(text.data(), text.size());
    key = {again.high64, again.low64};
    text = Hex(again);
  }
  return text;
}

bool BookHasher::Remember(Key key) {
  if (key == Key{0, 0}) return !std::exchange(zeroGiven_, true);
  // Keeps the table at most half full, so probing always meets a free slot: with 1024 slots the
  // 513th key doubles it. An empty table grows here before the mask is taken.
  if (2 * (remembered_ + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  // The low bits of a hash are as good as any for the slot.
  for (size_t at = static_cast<size_t>(key.low) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == key) return false;
    if (slots_[at] == Key{0, 0}) {
      slots_[at] = key;
      ++remembered_;
      return true;
    }
  }
}

void BookHasher::Grow() {
  std::vector<Key> old =
      std::exchange(slots_, std::vector<Key>(std::max<size_t>(1024, 2 * slots_.size())));
  // Remember counts each key again as it is reinserted.
  remembered_ = 0;
  for (const Key& key : old) {
    if (key != Key{0, 0}) Remember(key);
  }
}

bool IsBookId(std::string_view id) {
  return id.size() == kBookIdLength && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string BookHasher::BookId() const { return Hex(XXH3_128bits_digest(states_->book.get())); }

}  // namespace bookpack
