/*
 * Ciphers bytes with RC4: Schedule builds a key's permutation and keeps it with that key,
 * StreamFor gives an Rc4Stream its own copy of it, and Apply XORs data with the key stream while
 * keeping its place between calls. Each CipherRC4 wrapper starts a fresh stream.
 */
#include "pdf/writer/rc4.h"

#include <stdexcept>
#include <utility>

namespace pagora::detail {

void Rc4Cipher::Schedule(std::string_view key) {
    if (key.empty()) throw std::invalid_argument("RC4 key is empty");
    // With the same key as last time, state_ already holds its permutation, so the schedule is not
    // run again.
    if (key == cached_key_) return;
    for (std::size_t i = 0; i < state_.size(); ++i)
        state_[i] = static_cast<std::uint8_t>(i);
    // Sums in uint8_t wrap, so j always stays an index from 0 to 255.
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < state_.size(); ++i) {
        j = static_cast<std::uint8_t>(j + state_[i] +
                                      static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(state_[i], state_[j]);
    }
    cached_key_.assign(key);
}

Rc4Stream Rc4Cipher::StreamFor(std::string_view key) {
    Schedule(key);
    // The stream works on a copy so the cached permutation stays as the key schedule left it.
    Rc4Stream stream;
    stream.state_ = state_;
    return stream;
}

void Rc4Stream::Apply(std::span<std::uint8_t> data) {
    std::array<std::uint8_t, 256>& s = state_;
    std::uint8_t i = i_, j = j_;
    for (std::uint8_t& byte : data) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        byte ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    // Storing i and j lets the next Apply continue the same key stream.
    i_ = i;
    j_ = j;
}

void Rc4Cipher::CipherRC4InPlace(std::string_view key, std::span<std::uint8_t> data) {
    StreamFor(key).Apply(data);
}

void Rc4Cipher::CipherRC4InPlace(std::string_view key, std::string& data) {
    CipherRC4InPlace(key, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
}

std::string Rc4Cipher::CipherRC4(std::string_view key, std::string_view data) {
    std::string out(data);
    CipherRC4InPlace(key, out);
    return out;
}

} // namespace pagora::detail
