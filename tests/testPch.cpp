// Carrier of the tests' precompiled header (gtest and the standard headers every test file
// includes): every test target reuses it, so gtest's headers are parsed once per build.
