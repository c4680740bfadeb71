#include <gtest/gtest.h>

#include <unistd.h>

#include "editor/app/actions/export_html.h"
#include "tests/editor_app/export_fixture.h"
#include "tests/platform/tool_check.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

TEST(ExportHtml, Base64EscapingAndRates) {
    const std::pair<std::string, std::string> b64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [in, want] : b64)
        EXPECT_EQ(base64_encode(std::span(reinterpret_cast<const uint8_t*>(in.data()), in.size())), want) << in;
    EXPECT_EQ(html_escape("<b>&\"x\"'</b>"), "&lt;b&gt;&amp;&quot;x&quot;&#39;&lt;/b&gt;");
    const std::pair<float, const char*> rates[] = {{24 / 2.0f, "12"}, {24, "24"}, {12.5f, "12.5"}, {40 / 3.0f, "13.333333"},
                                                   {8 / 0.1f, "80"}};
    for (const auto& [value, text] : rates) EXPECT_EQ(shortest_float_text(value), text);
}

TEST(ExportHtml, PageTextPlaysTheStrip) {
    test::ExportProject p;
    const fs::path path = p.dir / "player.html";
    p.app.export_html_player(path.string(), 40, 30, 24);
    ASSERT_EQ(p.app.status, "HTML exportiert: " + path.string());
    const std::string page = test::read_file(path);
    for (const char* part : {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "<title>hero \u2013 walk</title>",
                             "<h3>hero \u2013 walk</h3>", "#c { width: 40px; height: 30px; background: url(data:image/png;base64,iVBORw0KGgo",
                             ") 0 0 no-repeat; image-rendering: pixelated; }", "input { width: 40px; }",
                             "background: #1c1d22", "<button id=\"p\">Pause</button>",
                             "<input id=\"s\" type=\"range\" min=\"0.1\" max=\"3\" step=\"0.1\" value=\"1\">",
                             "const n = 24, w = 40, fps = 24;", "a { color: #8cf; }"})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    // 8 frames of a 0.05 s animation: one pass takes 0.1 s.
    test::ExportProject quick(R"({"skeleton": {"name": "hero"}, "bones": [{"name": "root"}],
      "animations": {"blink": {"bones": {"root": {"rotate": [{"time": 0.05, "value": 10}]}}}}})");
    quick.app.export_html_player(path.string(), 16, 16, 8);
    EXPECT_NE(test::read_file(path).find("fps = 80;"), std::string::npos);
    // No animation: the title ends in the dash and a blank.
    quick.app.selected_animation.reset();
    quick.app.export_html_player(path.string(), 16, 16, 1);
    EXPECT_NE(test::read_file(path).find("<title>hero \u2013 </title>"), std::string::npos);
}

TEST(ExportHtml, NamesCannotInjectIntoThePage) {
    test::ExportProject p(R"({"skeleton": {"name": "</title><script>alert(1)</script>"}, "bones": [{"name": "root"}],
      "animations": {"<img src=x onerror=alert(2)>": {"bones": {"root": {"rotate": [{"time": 1, "value": 10}]}}}}})");
    const fs::path path = p.dir / "player.html";
    p.app.export_html_player(path.string(), 16, 16, 2);
    const std::string page = test::read_file(path);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt; \u2013 &lt;img src=x onerror=alert(2)&gt;"),
              std::string::npos);
    size_t scripts = 0;
    for (size_t at = 0; (at = page.find("<script>", at)) != std::string::npos; ++at) ++scripts;
    EXPECT_EQ(scripts, 1u);

    p.app.export_html_player((p.dir / "missing" / "x.html").string(), 16, 16, 1);
    EXPECT_EQ(p.app.status.rfind("HTML fehlgeschlagen: cannot write", 0), 0u) << p.app.status;
    p.app.export_html_player(path.string(), 4096, 4096, 64);
    EXPECT_EQ(p.app.status.rfind("HTML fehlgeschlagen: image too large", 0), 0u) << p.app.status;
}

// Opens the page in a real browser: screenshots at different times differ and show the rig, and
// the script ran to the end (it moves the strip) without an error.
TEST(ExportHtml, PlaysInHeadlessChromium) {
    std::string browser;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
        if (test::have_tool(name)) {
            browser = name;
            break;
        }
    if (browser.empty()) GTEST_SKIP() << "no Chromium installed";
    test::ExportProject p;
    const fs::path path = p.dir / "player.html";
    p.app.export_html_player(path.string(), 96, 64, 16);
    ASSERT_EQ(p.app.status, "HTML exportiert: " + path.string());

    // The browser's frame clock is not driven by virtual time under load, so the screenshots come from
    // a copy whose frame callbacks run on timers, which virtual time does drive; the page's own script
    // is unchanged.
    const fs::path timed = p.dir / "timed.html";
    {
        std::string page = test::read_file(path);
        page.insert(page.find("<script>"), "<script>window.requestAnimationFrame = cb => setTimeout(() => "
                                           "cb(performance.now()), 16);</script>\n");
        test::write_file(timed, page);
    }
    auto run = [&](const std::string& what, int virtual_ms, const fs::path& page = {}) {
        const fs::path profile = p.dir / ("profile" + std::to_string(virtual_ms) + what);
        fs::create_directories(profile);
        std::string command = browser + " --headless --disable-gpu --no-first-run --disable-background-networking "
                                        "--disable-component-update --disable-sync --enable-logging=stderr --v=0 "
                                        "--run-all-compositor-stages-before-draw --window-size=300,200 --user-data-dir=" +
                              test::shell_quote(profile.string());
        if (::geteuid() == 0) command += " --no-sandbox";
        command += " --virtual-time-budget=" + std::to_string(virtual_ms) + " " + what + " " +
                   test::shell_quote("file://" + (page.empty() ? timed : page).string());
        return test::run_tool("cd " + test::shell_quote(p.dir.path.string()) + " && timeout 60 " + command);
    };
    // Virtual time runs somewhat past each budget on a busy machine, so three screenshots far apart
    // are taken: a player that advances cannot show the same frame in all three.
    std::vector<RgbaImage> shots;
    for (int ms : {100, 450, 800}) {
        const fs::path shot = p.dir / ("shot" + std::to_string(ms) + ".png");
        const auto out = run("--screenshot=" + test::shell_quote(shot.string()), ms);
        EXPECT_EQ(out.output.find("Uncaught"), std::string::npos) << out.output;
        auto image = read_png_file(shot.string());
        ASSERT_TRUE(image) << image.error() << "\n" << out.output;
        shots.push_back(std::move(*image));
    }
    EXPECT_FALSE(shots[0].pixels == shots[1].pixels && shots[1].pixels == shots[2].pixels) << "the player did not advance";
    // The rig's colour (200, 40, 10) shows on the page.
    for (const RgbaImage& shot : shots) {
        size_t rig = 0;
        for (size_t i = 0; i + 3 < shot.pixels.size(); i += 4)
            rig += shot.pixels[i] > 150 && shot.pixels[i + 1] < 90 && shot.pixels[i + 2] < 60;
        EXPECT_GT(rig, 50u);
    }

    // The DOM dump calls the page's own frame function once after the page's script, so the strip has
    // moved whether or not a busy browser reached a frame of its own before the dump.
    const fs::path driven = p.dir / "driven.html";
    {
        std::string page = test::read_file(path);
        page.insert(page.find("</body>"), "<script>frame(performance.now());</script>\n");
        test::write_file(driven, page);
    }
    const auto dom = run("--dump-dom", 300, driven);
    EXPECT_NE(dom.output.find("<div id=\"c\" style=\"background-position: "), std::string::npos) << dom.output;
    EXPECT_EQ(dom.output.find("Uncaught"), std::string::npos) << dom.output;
}

}  // namespace
