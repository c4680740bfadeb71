#include <gtest/gtest.h>

#include "editor/expr/expr.h"
#include "editor/ui/widgets/expression_field.h"
#include "ui_harness.h"

namespace rw {
namespace {

// One field alone in a window; each frame records where it sits and whether it changed.
struct FieldHost {
    test::UiHarness ui;
    float value = 10;
    ImVec2 field_centre;
    int changes = 0;

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("host");
        ImGui::SetNextItemWidth(200);
        if (expression_field("Rotation", value, 1.0f)) ++changes;
        field_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                              (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::End();
        ImGui::Render();
    }
    void ctrl_click() {
        frame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = field_centre;
        frame();
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        io.KeyCtrl = false;
        frame();
        frame();
        frame();
    }
    void type(const std::string& text) {
        // Select what the field shows, then type one character per frame.
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        io.KeyMap[ImGuiKey_A] = 'A';
        frame();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        frame();
        for (char c : text) {
            io.AddInputCharacter(static_cast<unsigned char>(c));
            frame();
        }
    }
    void press(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        frame();
        io.KeysDown[io.KeyMap[key]] = false;
        frame();
    }
};

TEST(ExpressionField, CompoundTextIsAppliedOnceAgainstTheStartingValue) {
    FieldHost host;
    host.ctrl_click();
    host.type("+=10");
    EXPECT_FLOAT_EQ(host.value, 20);  // not 21: "+=1" then "+=10" both start from 10
    EXPECT_GT(host.changes, 0);
    host.press(ImGuiKey_Enter);
    EXPECT_FLOAT_EQ(host.value, 20);
    // The next typing starts from the new value.
    host.ctrl_click();
    host.type("*=2");
    host.press(ImGuiKey_Enter);
    EXPECT_FLOAT_EQ(host.value, 40);
}

TEST(ExpressionField, RefusedTextKeepsTheValueAndEscapeRestoresIt) {
    FieldHost host;
    host.ctrl_click();
    host.type("1");
    EXPECT_FLOAT_EQ(host.value, 1);
    host.type("1e39");  // finite in 64 bits only: "1", "1e" and "1e3" evaluate, "1e39" does not
    EXPECT_FLOAT_EQ(host.value, 1000);
    host.type("v+");  // "v" is the value typing began with; "v+" does not evaluate
    EXPECT_FLOAT_EQ(host.value, 10);
    host.type("v+5");
    EXPECT_FLOAT_EQ(host.value, 15);
    host.press(ImGuiKey_Escape);
    EXPECT_FLOAT_EQ(host.value, 10);
    host.frame();
    EXPECT_FLOAT_EQ(host.value, 10);
}

TEST(ExpressionField, ReadsTheThreadVariables) {
    FieldHost host;
    set_expr_variable("boneLength", 64);
    host.ctrl_click();
    host.type("boneLength/2");
    host.press(ImGuiKey_Enter);
    EXPECT_FLOAT_EQ(host.value, 32);
}

}  // namespace
}  // namespace rw
