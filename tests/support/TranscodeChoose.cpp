/*
 * Clears currentSettings so nothing from an earlier test remains, then lets applyChoices fill it
 * from the choices; the slot goes in as its decimal text.
 */
#include "support/TranscodeChoose.h"

#include <string>

#include "engine/transcode/TranscodeChoices.h"
#include "engine/common/TranscodeSettings.h"

void chooseTranscode(int type, const char* layoutRow, const char* bitRate, int slot) {
    currentSettings.clear();
    TranscodeChoices c;
    c.outputType = type;
    c.layoutRow = layoutRow;
    c.bits = "16";
    c.sampleRate = "48000";
    c.bitRate = bitRate;
    c.streamNumber = "0";
    c.streamSlot = std::to_string(slot);
    applyChoices(c, &currentSettings);
}
