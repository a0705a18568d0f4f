// Tells the end-to-end script which book to look for and what its file must hold.
//
//   e2e_expected_book --book ID OUT        the featured book ID
//   e2e_expected_book --genre CODE PAGE OUT the first hit of a genre page (PAGE 1-based)
//
// Writes the exact bytes of the book file to OUT and prints the book's title (UTF-8) on the
// first line and its chapter count on the second.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "demo/demo_sites.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: e2e_expected_book --book ID OUT | --genre CODE PAGE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    demo::DemoSites sites;  // default seed: the one the demo server serves
    const demo::Book* book = nullptr;
    std::string out;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--book" && argc == 4) {
        book = sites.catalogue().find(std::atoi(argv[2]));
        out = argv[3];
    } else if (mode == "--genre" && argc == 5) {
        const auto hits = sites.catalogue().genre_page(std::atoi(argv[2]), std::atoi(argv[3]) - 1);
        if (!hits.empty()) book = hits.front();
        out = argv[4];
    } else {
        return usage();
    }
    if (book == nullptr) {
        std::fprintf(stderr, "e2e_expected_book: no such book\n");
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    const std::string bytes = sites.expected_book_file(book->id);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) return 1;
    std::printf("%s\n%d\n", book->title.c_str(), book->chapters);
    return 0;
}
