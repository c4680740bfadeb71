// The HTML player export: the sprite strip inlined as a data URL, played by a small script.
#include "editor/app/actions/export_html.h"

#include <algorithm>
#include <charconv>

#include "editor/app/actions/export_frames.h"
#include "editor/app/actions/export_png.h"
#include "editor/app/files.h"
#include "platform/file_write.h"

namespace rw {

namespace {

// The maker line of the page's footer.
constexpr const char* kMakerName = "den Rigwright-Entwicklern";
constexpr const char* kMakerUrl = "https://rigwright.example/";

}  // namespace

// Works in groups of three bytes: each group becomes one 24-bit number, read out as four 6-bit
// indices into the alphabet, highest first. The one or two bytes that may be left over are handled
// after the loop.
std::string base64_encode(std::span<const uint8_t> bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact output length, a started group counting as a whole one: 4 bytes give (4 + 2) / 3 *
    // 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        // v has at most 24 bits, so the top index is below 64 without a mask; the lower ones still
        // carry the bits above them and need it.
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // The left-over bytes sit at the top of the 24 bits with zeros below. The two bytes 4D 61 make
    // v = 4D6100 in hex, whose indices 19, 22 and 4 give "TWE", and one "=" completes the four
    // characters.
    if (const size_t rest = bytes.size() - i; rest > 0) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | (rest > 1 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        // A single left-over byte fills only the first two characters, so the third is padding as
        // well.
        out += rest > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Goes over the source text once and appends to a separate string, so the "&" of an inserted
// reference is not escaped again. Bytes of multi-byte UTF-8 characters match none of the cases and
// pass through unchanged.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string shortest_float_text(float value) {
    char buffer[64];
    // Without a format or precision, to_chars picks the shortest text that reads back the same. It
    // ignores the locale, so the decimal separator is a point, as the page's script needs. It
    // writes no terminating zero, hence the end pointer below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string html_player_page(const HtmlPlayer& p) {
    const std::string title = html_escape(p.title);
    const std::string w = std::to_string(p.frame_width), h = std::to_string(p.frame_height);
    std::string page;
    // Room for the image text plus the markup, so that a large strip is not copied again and again
    // while the page grows.
    page.reserve(p.strip_base64.size() + 2048);
    page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + "</title>\n<style>\n";
    page += "html, body { margin: 0; height: 100%; background: #1c1d22; color: #ddd; font: 14px system-ui; }\n";
    page += "#w { display: flex; flex-direction: column; align-items: center; gap: 12px; padding: 20px; }\n";
    // The element is exactly one frame in size and has the whole strip as its background, so one
    // frame shows at a time and the script only has to shift the background.
    page += "#c { width: " + w + "px; height: " + h + "px; background: url(data:image/png;base64,";
    page += p.strip_base64;
    page += ") 0 0 no-repeat; image-rendering: pixelated; }\n";
    page += "input { width: " + w + "px; }\n";
    page += "a { color: #8cf; }\n</style>\n</head>\n<body>\n<div id=\"w\">\n<h3>" + title + "</h3>\n";
    page += "<div id=\"c\"></div>\n";
    page += "<div><button id=\"p\">Pause</button> <label>Speed <input id=\"s\" type=\"range\" min=\"0.1\" max=\"3\" "
            "step=\"0.1\" value=\"1\"></label></div>\n";
    page += std::string("<small>Erstellt mit Rigwright von ") + kMakerName + " \u2013 <a href=\"" + kMakerUrl + "\">" +
            kMakerUrl + "</a></small>\n</div>\n";
    page += "<script>\n";
    // These constants are all the script knows of the animation; n must not be zero, since the
    // frame index is taken modulo n.
    page += "const n = " + std::to_string(p.frames) + ", w = " + w + ", fps = " + shortest_float_text(p.fps) + ";\n";
    page += "let f = 0, run = true, speed = 1, acc = 0, last = performance.now();\n";
    page += "const c = document.getElementById(\"c\"), p = document.getElementById(\"p\");\n";
    page += "p.addEventListener(\"click\", () => { run = !run; p.textContent = run ? \"Pause\" : \"Play\"; });\n";
    page += "document.getElementById(\"s\").addEventListener(\"input\", e => { speed = Number(e.target.value); });\n";
    page += "function frame(t) {\n";
    // The time stamp moves on while paused too, so resuming does not play the pause's length in
    // one jump.
    page += "  const dt = (t - last) / 1000;\n  last = t;\n";
    // acc counts in frames and keeps the fraction between callbacks. At fps 12.5, speed 2 and
    // 0.016 s a callback it grows by 0.4: the third callback reaches 1.2, steps one frame and
    // leaves 0.2. The loop catches up several frames after a slow callback.
    page += "  if (run) {\n    acc += dt * speed * fps;\n    while (acc >= 1) { f = (f + 1) % n; acc -= 1; }\n  }\n";
    // Frame 3 of a strip with 64-pixel frames shifts the background to -192px.
    page += "  c.style.backgroundPosition = (-f * w) + \"px 0px\";\n";
    page += "  requestAnimationFrame(frame);\n}\n";
    page += "requestAnimationFrame(frame);\n</script>\n</body>\n</html>\n";
    return page;
}

// The strip is rendered, packed as PNG, turned into base64 and set into the page, in that order.
// Every failure leaves through the fail callback before the file is written, so only a complete
// page reaches write_file_atomic.
void EditorApp::export_html_player(const std::string& path, uint32_t width, uint32_t height, size_t count) {
    auto fail = [&](const std::string& why) { status = "HTML fehlgeschlagen: " + why; };
    run_export([&] {
        std::string note;
        auto strip = render_sprite_strip(*this, width, height, count, note);
        if (!strip) return fail(strip.error());
        auto png = encode_png(*strip);
        if (!png) return fail(png.error());
        *strip = RgbaImage{};  // the pixels are in the PNG now
        // The same formula as in base64_encode, in 64 bits: a PNG of 1000000 bytes takes 1333336
        // characters. The 4096 added below leave room for the markup and the title.
        const uint64_t encoded = (uint64_t(png->size()) + 2) / 3 * 4;
        if (encoded + 4096 > kMaxHtmlPageBytes)
            return fail("page too large: the image takes " + std::to_string(encoded) + " bytes as text, at most " +
                        std::to_string(kMaxHtmlPageBytes) + " are written");

        const auto animation = current_animation();
        HtmlPlayer player;
        player.title = document.name + " \u2013 " + (animation ? animation->name : std::string());
        player.frame_width = width;
        player.frame_height = height;
        // new_sprite_strip also treats a count of zero as one frame, so the page and the image
        // agree.
        player.frames = std::max<size_t>(count, 1);
        // One pass through the strip lasts one export loop at speed 1: 30 frames over 1.2 seconds
        // play at 25 fps.
        player.fps = float(player.frames) / export_loop_seconds(*this);
        const std::string base64 = base64_encode(*png);
        png->clear();
        // The player only holds a view, so the base64 string must stay alive and unchanged until
        // html_player_page has copied it.
        player.strip_base64 = base64;
        if (auto written = write_file_atomic(path, html_player_page(player)); !written) return fail(written.error());
        status = "HTML exportiert: " + path + note;
    }, fail);
}

// Only fills in the target path of the open export dialog; nothing is exported here. Cancelling
// leaves the path text as it was.
void EditorApp::export_browse_dialog() {
    if (!services.dialogs) return;
    const std::string start = dialog_start_dir(*this).string();
    std::optional<std::string> chosen;
    std::string extension;
    switch (dialog) {
    case DialogKind::ExportImageSequence:
        // This branch leaves the extension empty, which marks the choice as a folder at the end.
        chosen = services.dialogs->pick_folder("Zielordner f\u00fcr die Bildsequenz", start);
        break;
    case DialogKind::ExportGif:
        extension = "gif";
        chosen = services.dialogs->save_file("GIF speichern", {{"GIF (*.gif)", {"gif"}}}, start,
                                             proposed_file_name(document, extension));
        break;
    case DialogKind::ExportHtmlPlayer:
        extension = "html";
        chosen = services.dialogs->save_file("HTML-Player speichern", {{"HTML (*.html)", {"html"}}}, start,
                                             proposed_file_name(document, extension));
        break;
    // Every dialog kind not named above is offered a PNG file.
    default:
        extension = "png";
        chosen = services.dialogs->save_file("PNG speichern", {{"PNG (*.png)", {"png"}}}, start,
                                             proposed_file_name(document, extension));
        break;
    }
    if (!chosen) return;
    dialog_text = extension.empty() ? *chosen : with_extension(*chosen, extension).string();
}

}  // namespace rw
