// What the graphics core registers before main, as this test program sees
// it (the client program's own start is checked by the main tests).
#include "grfixture.h"

#include "engine/gr/grstartup.h"

TEST(GrStartup, RegistrationsExistBeforeMain) {
    GrStartupState state;
    IGrStartupGetState(&state);
    EXPECT_EQ(state.vertexConverters, 44u);
    EXPECT_EQ(state.vertexAssemblers, 8u);
    EXPECT_TRUE(state.modelFunctions);
    char text[160];
    IGrStartupDescribe(text, sizeof(text));
    EXPECT_EQ(std::string(text).substr(0, 71),
              "Graphics: 44 vertex converters, 8 assemblers, model functions installed");
}
