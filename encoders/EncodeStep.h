#pragma once

// Outcome of one step of an encode loop.
enum class EncodeStep { More, Finished, Failed };
