// Shader paths by build kind, and the embedded copies matching the files in the assets folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/world_view/shaders.hpp"

namespace {

using namespace client::shaders;

TEST(Shaders, PathsByBuild) {
    EXPECT_EQ(shader_path("light.frag", true), "embedded://client/shaders/light.frag");
    EXPECT_EQ(shader_path("light.frag", false), "shaders/light.frag");
    EXPECT_EQ(shader_path("sway.vert"), "shaders/sway.vert");  // tests are not release builds
}

TEST(Shaders, EmbeddedCopiesAreTheAssetFiles) {
    const auto files = embedded_files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(files[i].name, kFiles[i]);
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/shaders/" + std::string(files[i].name));
        std::ostringstream s;
        s << in.rdbuf();
        EXPECT_EQ(files[i].text, s.str());
        EXPECT_NE(files[i].text.find("void main()"), std::string_view::npos);
    }
}

}  // namespace
