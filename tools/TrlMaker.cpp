// trl_maker <description.txt> <layout.trl>: writes a binary level layout
// from its text description (see TrlWriter.h).
#include "TrlWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: trl_maker <description.txt> <layout.trl>\n");
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input)
    {
        std::fprintf(stderr, "trl_maker: %s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    // An empty input leaves the text empty, and the parser then refuses it for having no layout
    // name.
    text << input.rdbuf();
    TrlLayout layout;
    std::string error;
    if (!ParseTrlDescription(text.str(), layout, error))
    {
        std::fprintf(stderr, "trl_maker: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The bytes are complete before the output is opened, so a malformed description leaves an
    // existing layout file untouched.
    const std::vector<uint8_t> bytes = WriteTrlLayout(layout);
    std::ofstream output(argv[2], std::ios::binary);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out write errors still hidden by buffering; a failed open or write shows up
    // here too.
    if (!output.flush())
    {
        std::fprintf(stderr, "trl_maker: %s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
