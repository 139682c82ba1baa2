// Reads what assistive technology sees of running programs, through the desktop's
// accessibility bus (AT-SPI, with the client library that screen readers use), and prints it,
// or presses a button as a screen reader's user would.
//
//   e2e_accessible_tree [--timeout SECONDS] APPLICATION...
//   e2e_accessible_tree [--timeout SECONDS] --press NAME APPLICATION...
//
// Waits until every named application is on the bus with a window, then prints each one's
// tree, one accessible a line, two blanks of indent a level:
//
//   application "Quillmark" [enabled,sensitive,showing,visible]
//     frame "Form1" [active,enabled,resizable,sensitive,showing,visible]
//       image "談話室" [enabled,sensitive,showing,visible] size: 81x27
//       push button "作成" [enabled,focusable,sensitive,showing,visible] actions: Press,SetFocus size: 75x25
//
// A text that differs from the name follows as text: "…", the actions as actions:, the size in
// pixels (of what has one) as size: WIDTHxHEIGHT. With --press, does the action
// "Press" of the first push button named NAME instead and prints nothing. The exit status is 0,
// 1 when an application or the button is not found in time, 2 for a wrong call.

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A reference of the library's, released at the end of its scope.
template <typename T>
struct Ref {
    T* object { nullptr };
    explicit Ref(T* object)
        : object(object)
    {
    }
    ~Ref()
    {
        if (object)
            g_object_unref(object);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    explicit operator bool() const { return object != nullptr; }
};

std::string owned(gchar* text)
{
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

std::string states(AtspiAccessible* accessible)
{
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
    if (!set)
        return {};
    GArray* list = atspi_state_set_get_states(set.object);
    auto* type = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    std::vector<std::string> names;
    for (guint i = 0; i < list->len; ++i) {
        const GEnumValue* value = g_enum_get_value(type, g_array_index(list, AtspiStateType, i));
        names.emplace_back(value ? value->value_nick : "?");
    }
    g_type_class_unref(type);
    g_array_free(list, TRUE);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

std::string actions(AtspiAccessible* accessible)
{
    Ref<AtspiAction> action(atspi_accessible_get_action_iface(accessible));
    if (!action)
        return {};
    std::string joined;
    const gint count = atspi_action_get_n_actions(action.object, nullptr);
    for (gint i = 0; i < count; ++i)
        joined += (joined.empty() ? "" : ",") + owned(atspi_action_get_action_name(action.object, i, nullptr));
    return joined;
}

std::string text(AtspiAccessible* accessible)
{
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text)
        return {};
    return owned(atspi_text_get_text(text.object, 0, -1, nullptr));
}

void print(AtspiAccessible* accessible, int depth)
{
    const std::string name = owned(atspi_accessible_get_name(accessible, nullptr));
    std::string line = std::string(std::size_t(depth) * 2, ' ') + owned(atspi_accessible_get_role_name(accessible, nullptr))
        + " \"" + name + "\" [" + states(accessible) + "]";
    if (const std::string shown = text(accessible); !shown.empty() && shown != name)
        line += " text: \"" + shown + "\"";
    if (const std::string named = actions(accessible); !named.empty())
        line += " actions: " + named;
    if (Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible)); component) {
        if (AtspiPoint* size = atspi_component_get_size(component.object, nullptr)) {
            line += " size: " + std::to_string(size->x) + "x" + std::to_string(size->y);
            g_free(size);
        }
    }
    std::printf("%s\n", line.c_str());
    const gint count = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible, i, nullptr));
        if (child)
            print(child.object, depth + 1);
    }
}

// The named application once it has a window, else none (the caller's to release).
AtspiAccessible* findApplication(const char* wanted)
{
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    const gint count = desktop ? atspi_accessible_get_child_count(desktop.object, nullptr) : 0;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop.object, i, nullptr);
        if (!application)
            continue;
        atspi_accessible_set_cache_mask(application, ATSPI_CACHE_NONE);
        if (owned(atspi_accessible_get_name(application, nullptr)) == wanted
            && atspi_accessible_get_child_count(application, nullptr) > 0)
            return application;
        g_object_unref(application);
    }
    return nullptr;
}

// The first push button named name under accessible, else none (the caller's to release).
AtspiAccessible* findButton(AtspiAccessible* accessible, const char* name)
{
    if (atspi_accessible_get_role(accessible, nullptr) == ATSPI_ROLE_PUSH_BUTTON
        && owned(atspi_accessible_get_name(accessible, nullptr)) == name)
        return static_cast<AtspiAccessible*>(g_object_ref(accessible));
    const gint count = atspi_accessible_get_child_count(accessible, nullptr);
    for (gint i = 0; i < count; ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible, i, nullptr));
        if (!child)
            continue;
        if (AtspiAccessible* found = findButton(child.object, name))
            return found;
    }
    return nullptr;
}

bool press(AtspiAccessible* button)
{
    Ref<AtspiAction> action(atspi_accessible_get_action_iface(button));
    const gint count = action ? atspi_action_get_n_actions(action.object, nullptr) : 0;
    for (gint i = 0; i < count; ++i)
        if (owned(atspi_action_get_action_name(action.object, i, nullptr)) == "Press")
            return atspi_action_do_action(action.object, i, nullptr);
    return false;
}

}

int main(int argc, char** argv)
{
    double timeout = 10;
    const char* pressed = nullptr;
    std::vector<const char*> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--press") == 0 && i + 1 < argc)
            pressed = argv[++i];
        else
            wanted.push_back(argv[i]);
    }
    if (wanted.empty()) {
        std::fprintf(stderr, "usage: e2e_accessible_tree [--timeout SECONDS] [--press NAME] APPLICATION...\n");
        return 2;
    }
    if (atspi_init() < 0) {
        std::fprintf(stderr, "e2e_accessible_tree: cannot reach the accessibility bus\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    std::vector<AtspiAccessible*> found(wanted.size(), nullptr);
    for (;;) {
        bool all = true;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!found[i])
                found[i] = findApplication(wanted[i]);
            all = all && found[i];
        }
        if (all)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            for (std::size_t i = 0; i < wanted.size(); ++i)
                if (!found[i])
                    std::fprintf(stderr, "e2e_accessible_tree: %s is not on the accessibility bus\n", wanted[i]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int status = 0;
    if (pressed) {
        AtspiAccessible* button = nullptr;
        for (AtspiAccessible* application : found)
            if (!button)
                button = findButton(application, pressed);
        if (!button || !press(button)) {
            std::fprintf(stderr, "e2e_accessible_tree: no button \"%s\" to press\n", pressed);
            status = 1;
        }
        if (button)
            g_object_unref(button);
    } else {
        for (AtspiAccessible* application : found)
            print(application, 0);
    }
    for (AtspiAccessible* application : found)
        g_object_unref(application);
    std::fflush(stdout);
    return status;
}
