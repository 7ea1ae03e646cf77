/*
 * Turns 16-byte blocks into AES ciphertext and back, using substitution tables worked out at
 * compile time. A key is first expanded into round keys, and the block calls then only read them,
 * so expand must succeed before a block is processed and one schedule can serve many blocks. The
 * two PKCS#7 functions each build a schedule of their own, pass the leading blocks straight from
 * source to destination and handle the last one in a local buffer, where the padding is added or
 * taken off. No state passes from one block to the next.
 */
#include "productenv/Aes.h"

#include <cstring>

#include "platform/memory.h"

namespace vindral {

namespace {

constexpr size_t kWordBytes = 4;
constexpr size_t kColumns = kAesBlockSize / kWordBytes;  // Nb

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr unsigned char multiply(unsigned char a, unsigned char b) {
  // Shift-and-add: each set bit of b adds (by XOR) the matching doubling of a. The loop ends at
  // b's highest set bit, so a factor of 2 or 3 takes two turns.
  unsigned char product = 0;
  while (b) {
    if (b & 1) product ^= a;
    // A bit shifted out at the top is folded back in as 0x1B: multiply(0x80, 2) doubles 0x80 to
    // 0x1B, then adds that and returns 0x1B.
    a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

constexpr unsigned char rotateLeft(unsigned char x, int shift) {
  // Needs a shift from 1 to 7. The cast drops what moved above the eighth bit: 0x81 by 1 gives
  // 0x103, cut to 0x03.
  return static_cast<unsigned char>((x << shift) | (x >> (8 - shift)));
}

// The S-box of section 5.1.1: the multiplicative inverse followed by the affine transform.
struct SubstitutionTables {
  std::array<unsigned char, 256> forward{};
  std::array<unsigned char, 256> inverse{};
  constexpr SubstitutionTables() {
    // Powers of the generator 3 give every non-zero element once; the inverse of 3^i is 3^(255 - i).
    std::array<unsigned char, 256> power{};
    // Entry 0 is never set by the loop, as zero is no power of 3; the second loop therefore treats
    // x == 0 apart.
    std::array<unsigned char, 256> logarithm{};
    unsigned char element = 1;
    for (int i = 0; i < 255; ++i) {
      power[static_cast<size_t>(i)] = element;
      logarithm[element] = static_cast<unsigned char>(i);
      element = multiply(element, 3);
    }
    for (int x = 0; x < 256; ++x) {
      // The remainder matters for x = 1: its logarithm is 0, and 255 - 0 would index the unfilled
      // last entry instead of power[0]. Its inverse is then 1, and s becomes 0x1F ^ 0x63 = 0x7C.
      const unsigned char inv =
          x == 0 ? 0 : power[static_cast<size_t>((255 - logarithm[static_cast<size_t>(x)]) % 255)];
      const auto s = static_cast<unsigned char>(inv ^ rotateLeft(inv, 1) ^ rotateLeft(inv, 2) ^
                                                rotateLeft(inv, 3) ^ rotateLeft(inv, 4) ^ 0x63);
      forward[static_cast<size_t>(x)] = s;
      // Filled from the same s, so the two tables undo each other for every byte value.
      inverse[s] = static_cast<unsigned char>(x);
    }
  }
};
constexpr SubstitutionTables kTables;

using State = std::array<unsigned char, kAesBlockSize>;  // column-major, as the input bytes

// XOR undoes itself, so both directions share this step. `roundKey` must point to 16 readable
// bytes.
void addRoundKey(State& state, const unsigned char* roundKey) {
  for (size_t i = 0; i < kAesBlockSize; ++i) state[i] ^= roundKey[i];
}

void subBytes(State& state, const std::array<unsigned char, 256>& box) {
  for (unsigned char& b : state) b = box[b];
}

// Row r moves r places to the left (or right, inverted). `scratch` is the caller's, which wipes it.
void shiftRows(State& state, State& scratch, bool inverse) {
  for (size_t c = 0; c < kColumns; ++c)
    for (size_t r = 0; r < kWordBytes; ++r) {
      // Adding kColumns first keeps the unsigned subtraction from going below zero: for c = 0, r =
      // 1 the inverse reads column (0 + 4 - 1) % 4 = 3. Row 0 stays in place either way.
      const size_t from = inverse ? (c + kColumns - r) % kColumns : (c + r) % kColumns;
      // Written to scratch because moving in place would overwrite bytes that later columns still
      // have to read.
      scratch[c * kWordBytes + r] = state[from * kWordBytes + r];
    }
  state = scratch;
}

// Each result byte mixes all four old bytes of its column, hence the copy. With kMix the column DB
// 13 53 45 gets AD ^ 35 ^ 53 ^ 45 = 8E as its first byte.
void mixColumns(State& state, State& scratch, const std::array<unsigned char, 4>& coefficients) {
  scratch = state;
  for (size_t c = 0; c < kColumns; ++c) {
    const unsigned char* a = &scratch[c * kWordBytes];
    unsigned char* column = &state[c * kWordBytes];
    for (size_t r = 0; r < kWordBytes; ++r) {
      column[r] = static_cast<unsigned char>(
          multiply(a[r], coefficients[0]) ^ multiply(a[(r + 1) % 4], coefficients[1]) ^
          multiply(a[(r + 2) % 4], coefficients[2]) ^ multiply(a[(r + 3) % 4], coefficients[3]));
    }
  }
}

/// Zeros what a block's working copies held: with a cipher text, the state of a round gives that round's key,
/// and from any round key the whole key follows.
void wipe(State& state, State& scratch) {
  platform::wipe(state.data(), state.size());
  platform::wipe(scratch.data(), scratch.size());
}

constexpr std::array<unsigned char, 4> kMix = {0x02, 0x03, 0x01, 0x01};
// Undoes kMix. The first product of the two matrices is 2*0E ^ 3*09 ^ 0D ^ 0B = 1C ^ 1B ^ 0D ^ 0B
// = 01, as an identity needs.
constexpr std::array<unsigned char, 4> kInverseMix = {0x0E, 0x0B, 0x0D, 0x09};

}  // namespace

AesKeySchedule::~AesKeySchedule() {
  platform::wipe(m_roundKeys.data(), m_roundKeys.size());
}

bool AesKeySchedule::expand(const unsigned char* key, size_t keyBytes) {
  if (!key || (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)) return false;
  const size_t keyWords = keyBytes / kWordBytes;  // Nk
  m_rounds = static_cast<int>(keyWords) + 6;
  // One round key more than there are rounds: 32 key bytes are 8 words, so 14 rounds and 60 words,
  // which fill the 240-byte array exactly.
  const size_t totalWords = kColumns * static_cast<size_t>(m_rounds + 1);
  std::memcpy(m_roundKeys.data(), key, keyBytes);
  unsigned char roundConstant = 1;
  for (size_t i = keyWords; i < totalWords; ++i) {
    unsigned char word[4];
    std::memcpy(word, &m_roundKeys[(i - 1) * kWordBytes], kWordBytes);
    if (i % keyWords == 0) {
      // Kept because word[0] is overwritten before word[3] needs its old value.
      const unsigned char first = word[0];
      word[0] = static_cast<unsigned char>(kTables.forward[word[1]] ^ roundConstant);
      word[1] = kTables.forward[word[2]];
      word[2] = kTables.forward[word[3]];
      word[3] = kTables.forward[first];
      // Doubled in the field, not merely shifted: a 16-byte key uses ten constants, and the ninth
      // is 0x80 doubled, 0x1B.
      roundConstant = multiply(roundConstant, 2);
    } else if (keyWords > 6 && i % keyWords == 4) {
      // Reached for 32-byte keys alone, halfway through each group of eight words: i = 12, 20, 28
      // and so on.
      for (unsigned char& b : word) b = kTables.forward[b];
    }
    for (size_t b = 0; b < kWordBytes; ++b)
      m_roundKeys[i * kWordBytes + b] =
          static_cast<unsigned char>(m_roundKeys[(i - keyWords) * kWordBytes + b] ^ word[b]);
    platform::wipe(word, sizeof word);
  }
  return true;
}

// Works on a copy and writes `out` last, so `in` and `out` may be the same buffer.
void AesKeySchedule::encryptBlock(const unsigned char* in, unsigned char* out) const {
  State state, scratch;
  std::memcpy(state.data(), in, kAesBlockSize);
  addRoundKey(state, &m_roundKeys[0]);
  for (int round = 1; round <= m_rounds; ++round) {
    subBytes(state, kTables.forward);
    shiftRows(state, scratch, false);
    // The last round has no mixing; decryptBlock relies on this when it starts without undoing
    // one.
    if (round != m_rounds) mixColumns(state, scratch, kMix);
    addRoundKey(state, &m_roundKeys[static_cast<size_t>(round) * kAesBlockSize]);
  }
  std::memcpy(out, state.data(), kAesBlockSize);
  wipe(state, scratch);
}

// Runs the encryption backwards, from the last round key down to the first.
void AesKeySchedule::decryptBlock(const unsigned char* in, unsigned char* out) const {
  State state, scratch;
  std::memcpy(state.data(), in, kAesBlockSize);
  addRoundKey(state, &m_roundKeys[static_cast<size_t>(m_rounds) * kAesBlockSize]);
  for (int round = m_rounds - 1; round >= 0; --round) {
    shiftRows(state, scratch, true);
    subBytes(state, kTables.inverse);
    addRoundKey(state, &m_roundKeys[static_cast<size_t>(round) * kAesBlockSize]);
    // The key comes off before the mixing is undone, since encryption mixed first and added the
    // key after. Round 0 is the key added before any round, so no mixing belongs to it.
    if (round != 0) mixColumns(state, scratch, kInverseMix);
  }
  std::memcpy(out, state.data(), kAesBlockSize);
  wipe(state, scratch);
}

unsigned aesPaddedSize(int32_t length) {
  // A full block is added even to an exact multiple: 15 gives 16, 16 gives 32.
  return (static_cast<unsigned>(length) & ~0xFu) + static_cast<unsigned>(kAesBlockSize);
}

bool aesEncryptPkcs7(const unsigned char* key, const unsigned char* source, unsigned char* destination,
                     int32_t length) {
  AesKeySchedule schedule;
  schedule.expand(key, kAes256KeySize);
  const size_t whole = static_cast<size_t>(length) & ~(kAesBlockSize - 1);
  for (size_t at = 0; at < whole; at += kAesBlockSize) schedule.encryptBlock(source + at, destination + at);
  // The last block holds the rest of the source and the padding; it is built apart, so no working copy of
  // the whole plaintext is needed.
  const size_t rest = static_cast<size_t>(length) - whole;
  // For length 20, whole is 16, rest is 4 and pad is 12; for length 16, rest is 0 and the last
  // block is 16 bytes of value 16.
  const auto pad = static_cast<unsigned char>(kAesBlockSize - rest);
  unsigned char last[kAesBlockSize];
  std::memset(last, pad, sizeof last);
  if (rest) std::memcpy(last, source + whole, rest);
  schedule.encryptBlock(last, destination + whole);
  platform::wipe(last, sizeof last);
  return true;
}

bool aesDecryptPkcs7(const unsigned char* key, const unsigned char* source, unsigned char* destination,
                     unsigned length, int& plainLength) {
  if (!source || !destination || length == 0 || length % kAesBlockSize != 0) return false;
  AesKeySchedule schedule;
  schedule.expand(key, kAes256KeySize);
  // The length check above makes this at least 0, so the subtraction cannot wrap.
  const size_t lastAt = length - kAesBlockSize;
  for (size_t at = 0; at < lastAt; at += kAesBlockSize) schedule.decryptBlock(source + at, destination + at);
  unsigned char last[kAesBlockSize];
  // Deciphered apart, so that padding bytes never reach `destination`.
  schedule.decryptBlock(source + lastAt, last);
  const unsigned pad = last[kAesBlockSize - 1];
  const bool padded = pad <= kAesBlockSize;
  if (padded) {
    plainLength = static_cast<int>(length - pad);
    // With length 32 and pad 12, plainLength is 20 and 4 bytes are copied; with pad 16 the last
    // block gives nothing.
    if (pad < kAesBlockSize) std::memcpy(destination + lastAt, last, kAesBlockSize - pad);
  }
  platform::wipe(last, sizeof last);
  return padded;
}

}  // namespace vindral
