#pragma once
// The DTS core encoder. Holds no data: one object serves any number of streams.
#include "encoders/dts/DcaencContext.h"
#include "encoders/dts/IDcaenc.h"

class dcaenc : public IDcaenc {
public:
    DcaencContext* create(int32_t sampleRate, int32_t channelConfig, int32_t bitRate, int32_t flags) override;
    int32_t inputSize(DcaencContext* context) override;
    int32_t outputSize(DcaencContext* context) override;
    int32_t encodeFrame(DcaencContext* context, const int32_t* in, uint8_t* out) override;
    int32_t destroy(DcaencContext* context, uint8_t* out) override;
    void reorderChannels(DcaencContext* context, const int32_t* in, int32_t* out) override;

    // Frame steps, public so that the tests can reach each one.
    static void putBits(DcaencContext* context, uint32_t value, int width);
    static void splitSubbands(DcaencContext* context, const int32_t* in);
    static void decimateLfe(DcaencContext* context, const int32_t* in);
    static void buildMaskingCurve(DcaencContext* context, const int32_t* in);
    static void measurePeaks(DcaencContext* context);
    static void transformWindow(const int32_t* samples, int32_t spectrum[256][2]);
    static void maskWindow(int32_t sampleRateIndex, const int32_t* samples, int32_t* curve);
    static void maskBandFromBelow(DcaencContext* context, int band);
    static void maskBandFromAbove(DcaencContext* context, int band);
    static int32_t tryNoiseLevel(DcaencContext* context, int32_t noise);
    static void allocateBits(DcaencContext* context);
    static int32_t chooseScale(int32_t peakCb, int32_t abits, DcaQuantizer* quantizer);
    static void chooseScales(DcaencContext* context);
    static void quantizeSubbands(DcaencContext* context);

    // Lowest noise offset kept between frames: at or below it every band already gets ABITS 26.
    static constexpr int32_t lowestNoiseOffset = -5407;

private:
    static int32_t encode(DcaencContext* context, const int32_t* in, uint8_t* out, int frameType);
    static void writeFrame(DcaencContext* context, int frameType);
};
