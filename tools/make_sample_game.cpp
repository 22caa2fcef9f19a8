// Makes the bundled sample game folder: make_sample_game OUTPUT_FOLDER
#include <cstdio>

#include "support/sample_game_writer.h"

int main(int argc, char** argv) {
    // Exactly one argument, the output folder, is accepted; any other count prints the usage and
    // exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_game OUTPUT_FOLDER\n");
        return 2;
    }
    // A failed write exits with 1, which tells it apart from the usage error's 2.
    if (!ruvo_test::WritePlayableSampleGame(argv[1])) {
        std::fprintf(stderr, "make_sample_game: could not write the sample game to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
