// Compares two binary PPM pictures channel by channel:
//   compare_pictures TOLERANCE expected.ppm actual.ppm
// Prints the size, the tolerance, how many pixels differ at all and how
// many by more than the tolerance in some channel (with the largest
// difference and where the first few lie), and a histogram of the
// differences. Fails when the sizes differ or any pixel is beyond the
// tolerance.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// The next header number, skipping white space and comments.
bool headerNumber(std::istream& in, int& value)
{
    for (int c = in.peek(); c != EOF; c = in.peek()) {
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    return static_cast<bool>(in >> value);
}

bool readPpm(const char* path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic) || magic != "P6" || !headerNumber(in, picture.width) || !headerNumber(in, picture.height) ||
        !headerNumber(in, maxValue) || maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    in.get();  // the one white-space character before the pixels
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return in.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TOLERANCE expected.ppm actual.ppm\n", argv[0]);
        return 2;
    }
    const int tolerance = std::atoi(argv[1]);
    Picture expected, actual;
    for (auto [path, picture] : {std::pair{argv[2], &expected}, std::pair{argv[3], &actual}})
        if (!readPpm(path, *picture)) {
            std::fprintf(stderr, "%s: not a binary PPM with 8-bit channels\n", path);
            return 2;
        }
    if (expected.width != actual.width || expected.height != actual.height) {
        std::printf("sizes differ: %dx%d and %dx%d\n", expected.width, expected.height, actual.width, actual.height);
        return 1;
    }

    int differing = 0, beyond = 0, largest = 0;
    std::vector<int> histogram(256);
    std::string firstBeyond;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * expected.width + x) * 3;
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(expected.rgb[i + c] - actual.rgb[i + c]));
            ++histogram[difference];
            largest = std::max(largest, difference);
            differing += difference > 0;
            if (difference <= tolerance) continue;
            if (beyond++ < 5)
                firstBeyond += " (" + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(difference) + ")";
        }
    std::printf("%dx%d, tolerance %d per channel: %d pixels differ, %d beyond the tolerance, largest difference %d\n",
                expected.width, expected.height, tolerance, differing, beyond, largest);
    std::printf("pixels by largest channel difference:");
    for (int d = 0; d <= largest; ++d)
        if (histogram[d] > 0) std::printf(" %d:%d", d, histogram[d]);
    std::printf("\n");
    if (beyond > 0) std::printf("first beyond the tolerance:%s\n", firstBeyond.c_str());
    return beyond == 0 ? 0 : 1;
}
