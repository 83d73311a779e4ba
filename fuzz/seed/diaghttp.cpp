// Answers of an address echo host: the one the tests' peer gives, other
// cases of the tags, and answers without a body.
#include "fuzz/seed/seed.h"

#include <string.h>

static void Seed(const char* dir, const char* name, const char* answer) {
    SeedWrite(dir, name, answer, strlen(answer));
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "body", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><BODY>203.0.113.7</Body></html>");
    Seed(dir, "empty-body", "HTTP/1.1 200 OK\r\n\r\n<body></body>");
    Seed(dir, "unclosed", "HTTP/1.1 200 OK\r\n\r\n<body>198.51.100.4");
    Seed(dir, "no-body", "HTTP/1.1 404 Not Found\r\n\r\nnothing here");
    return 0;
}
