#pragma once

// What the first units of a raw TrueHD, MLP or AC-3 stream hold. The value
// picks the demuxer, the codec text and whether the AC-3 core is split off.
enum ProbeKind : int {
    ProbeUnknown = -1,
    ProbeTrueHD = 0,
    ProbeAc3 = 1,
    ProbeMlp = 2,
    ProbeTrueHDCore = 3,        // TrueHD with interleaved AC-3 frames
    ProbeTrueHDAtoms = 4,       // TrueHD whose major sync announces the extension
    ProbeTrueHDAtomsCore = 5,   // both
    ProbeMlpCore = 6,           // MLP with interleaved AC-3 frames
};
