#pragma once
// Writes WAV files byte by byte, well-formed or not, for the PCM reader's tests.
#include <cstdint>
#include <string>
#include <vector>

class WavBuilder {
public:
    // "RIFF", a size filled in by bytes() (unless given), then the form type.
    explicit WavBuilder(const std::string& riff = "RIFF", const std::string& form = "WAVE");

    // A chunk with its body and pad byte; declaredSize overrides the size field.
    WavBuilder& chunk(const std::string& id, const std::vector<uint8_t>& body);
    WavBuilder& chunk(const std::string& id, const std::vector<uint8_t>& body, uint32_t declaredSize, bool pad = true);
    // A 16-byte "fmt " body.
    WavBuilder& fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
    // A 40-byte WAVE_FORMAT_EXTENSIBLE body whose sub-format starts with subTag.
    WavBuilder& fmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t mask, uint16_t subTag);
    WavBuilder& raw(const std::vector<uint8_t>& bytes);
    WavBuilder& riffSize(uint32_t size);

    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> bytes_;
    bool riffSizeGiven_ = false;
};

void appendLe(std::vector<uint8_t>& out, uint64_t value, int size);
// n bytes counting up from first (mod 256), a body of recognisable samples.
std::vector<uint8_t> byteRamp(size_t n, uint8_t first = 0);
