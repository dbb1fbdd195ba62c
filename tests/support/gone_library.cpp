// The library that the test's libansilove.so.1 needs, built out of every
// search path.
int qmrankGoneLibrary() {
    return 1;
}
