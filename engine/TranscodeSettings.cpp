/*
 * Defines currentSettings, a global TranscodeSettings object built before main runs.
 */
#include "engine/TranscodeSettings.h"

TranscodeSettings currentSettings;
