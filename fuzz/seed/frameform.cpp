// Form files as the frame tests write them: every letter combination, the
// screen-relative letter, measured controls, cut values, repeated hashes.
#include "fuzz/seed/seed.h"
#include "tests/frame/formwriter.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const char* texts[] = {
        "[Form]\r\nDefSize=400,300\r\nA=10,20,380,30,LRT\r\nB=300,50,80,20,rt\r\nC=150,100,100,40\r\n"
        "D=10,250,50,30,LB\r\nE=100,100,50,50,LTS\r\nF=0,0,0,0,BT,0,25\r\n",
        "[Form]\r\nDefSize=400,300\r\nA=0,0,50,50,LRTB\r\nB=-5,-5,0,0,R,70000,3\r\n[Screen]\r\nDefSize=1,1\r\n"
        "Form=0,0,10,10,S\r\n",
        "[NoSize]\r\nA=0,0,10,10,R\r\n[KAF]\r\nDefSize=100,100\r\nKAF=1,1,1,1,LT\r\nKQV=2,2,2,2,LT\r\n"
        "Big=70000,-40000,70000,5,LT\r\n[KQV]\r\nDefSize=1,1\r\n",
    };
    const char* names[] = {"letters", "stretch", "logged"};
    for (unsigned i = 0; i < 3; ++i) {
        std::string bytes = FrameFormFileBytes(texts[i]);
        SeedWrite(dir, names[i], bytes.data(), bytes.size());
    }
    return 0;
}
