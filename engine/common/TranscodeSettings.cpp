/*
 * Defines the single settings record every stage of the process shares.
 */
#include "engine/common/TranscodeSettings.h"

TranscodeSettings currentSettings;
