// A libansilove.so.1 that needs a library the loader cannot find (it is
// built where no search looks), as an installed renderer whose image
// library was removed.
int qmrankGoneLibrary();

int qmrankNeedsMissing() {
    return qmrankGoneLibrary();
}
