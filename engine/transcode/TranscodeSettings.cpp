/*
 * Defines the single shared currentSettings that transcode runs read from.
 */
#include "engine/transcode/TranscodeSettings.h"

TranscodeSettings currentSettings;
