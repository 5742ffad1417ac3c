// One side of a pair too large to hold whole, taken as it is counted: a
// digest of its lines and the numbers of its effective lines' keys, without
// ever holding its text.
//
// A pair whose files are both small enough is compared on the texts
// themselves (FileKeys.h). When either file is larger, each side is counted
// as counting counts it, a piece at a time, with a CSideTap on the counter:
//   - the digest is a 128-bit hash of the decoded lines, each line break
//     (CR LF, LF or CR) taken as one LF and a final one left out, so that two
//     texts with the same lines have the same digest and line count however
//     they are encoded or broken;
//   - each effective line's key (its code text, as on the small path) is
//     hashed to 128 bits and kept, 16 bytes a line. The pair's common first
//     and last keys are matched on these hashes; CHashKeyTable numbers only
//     the keys between them for the edit script, so that a large pair with a
//     few changes costs little more than counting it. Two different keys
//     would have to agree in all 128 bits to be taken for one: for the at
//     most 2^32 keys of a pair the odds are below 2^-64;
//   - with details, each key's physical line too, 4 bytes a line. The texts
//     of the lines a pair's hunks name are taken in a second pass over each
//     side (BeginTexts), which gives the digest again, so that a side that
//     changed between the passes is told and its texts not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/LineCounter.h"

struct CHash128 {
  uint64_t low = 0;
  uint64_t high = 0;
  bool operator==(const CHash128&) const = default;
};

// Numbers the distinct key hashes of the pair in hand: 0, 1, 2... in the
// order they first come. Holds 16 bytes per distinct key and 8 per slot.
class CHashKeyTable {
 public:
  uint32_t Number(const CHash128& hash);
  // Appends the number of each of `hashes` to `numbers`, fetching the slots
  // of the hashes some places ahead while the one in hand is looked up (the
  // slots of a large table lie all over memory).
  void Number(std::span<const CHash128> hashes, std::vector<uint32_t>& numbers);
  // The number of `hash`, or kNone when it has none yet.
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t Find(const CHash128& hash) const;
  size_t Size() const { return m_hashes.size(); }
  // Forgets every key and gives back large buffers.
  void Clear();
  // Forgets every key; keeps the memory of a table no larger than a few
  // files' keys need, for the next ones.
  void Reset();

 private:
  struct Slot {
    uint32_t tag;     // the hash's top 32 bits
    uint32_t number;  // the key's number + 1; 0 when the slot is free
  };
  void Grow();

  std::vector<Slot> m_slots;  // a power of two, at least twice the keys
  std::vector<CHash128> m_hashes;
};

class CSideTap : public ILineTap {
 public:
  CSideTap();
  ~CSideTap() override;
  CSideTap(const CSideTap&) = delete;
  CSideTap& operator=(const CSideTap&) = delete;

  // Starts a side: the hashes of its keys go into `keys`, and with `lines`
  // the physical line (from 1) of each key into `lines`. Without `digest`,
  // the text is not looked at and Digest is not to be asked for (a file kept
  // for pairing by its keys alone).
  void Begin(std::vector<CHash128>& keys, std::vector<uint32_t>* lines = nullptr,
             bool digest = true);
  // Starts a side again for the texts of the physical lines `wanted`
  // (ascending, each once): the text of wanted[i], without its line break,
  // goes into texts[i]. Takes no keys. Both must outlive the count.
  void BeginTexts(const std::vector<uint32_t>& wanted, std::vector<std::u16string>& texts);
  // The digest of the side's lines, once it has been counted.
  CHash128 Digest();

  void Text(const uint8_t* p, size_t n) override;
  void Text(const char16_t* p, size_t n) override;
  bool WantsText() const override { return m_wantsText; }
  bool WantsKeys() const override { return m_keys != nullptr; }
  void KeyText(const char16_t* p, size_t n, bool last, uint32_t line) override;

 private:
  // Forgets the side before: no keys, no texts wanted, an empty digest.
  void Reset();
  template <class CharT>
  void AddText(const CharT* p, size_t n);
  void FlushText();

  struct State;  // the two hash states
  std::unique_ptr<State> m_state;
  std::vector<CHash128>* m_keys = nullptr;
  std::vector<uint32_t>* m_keyLines = nullptr;
  bool m_wantsText = true;  // the digest, or the texts of lines wanted
  // BeginTexts: the lines wanted, where their texts go, the next one wanted
  // and the physical line the text fed is in.
  const std::vector<uint32_t>* m_wanted = nullptr;
  std::vector<std::u16string>* m_texts = nullptr;
  size_t m_nextWanted = 0;
  uint32_t m_line = 1;
  bool m_keyInParts = false;  // a key's parts are being hashed
  // The lines' text with their breaks made LF, waiting to be hashed.
  std::vector<char16_t> m_text;
  bool m_breakHeld = false;  // a line break not yet known not to be the last
  bool m_afterCr = false;    // the last unit was CR: an LF now is part of its break
};
