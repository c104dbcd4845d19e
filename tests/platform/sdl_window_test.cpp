/*
 * Pushes hand-made SDL events into the queue of an off-screen window and checks the messages that
 * take_window_message makes of them. SetUp opens a 64 x 48 window and empties the queue; a test
 * then pushes events and collects the results with take_all until nothing is left. Some events
 * give no message, successive pointer moves merge, and a paint waits until the input is through,
 * so the tests check counts and order as well as contents. The remaining tests look at the
 * picture, the title and the screen query.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_backend.h"
#include "offscreen_sdl.h"

namespace veltrana {
namespace {

// Every test starts with an open window and no waiting messages, so what take_all returns stems
// from the test's own events.
class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!veltrana::testing::open_offscreen_window(platform, 64, 48, error))
            GTEST_SKIP() << "no off-screen SDL video: " << error;
        Message message;
        // Opening a window can queue events of its own, such as an exposure; they are taken here
        // so that they do not upset the counts.
        while (take_window_message(platform, message)) {
        }
    }

    // SDL_PushEvent copies the event, so a local one will do. It returns 1 when the event was
    // queued, 0 when a filter dropped it and a negative number on failure.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // The zeroed event has no modifiers; tests that need some set keysym.mod afterwards. A repeat
    // other than 0 marks a key held down.
    static SDL_Event key_down(SDL_Keycode key, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        return event;
    }

    static SDL_Event mouse_button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    static SDL_Event mouse_motion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }

    // Asks until no message is left, so a paint owed after the input is collected too.
    std::vector<Message> take_all() {
        std::vector<Message> messages;
        Message message;
        while (take_window_message(platform, message)) messages.push_back(message);
        return messages;
    }

    Platform platform;
};

TEST_F(SdlWindowTest, KeysArriveAsWindowsVirtualKeyCodes) {
    struct Case {
        SDL_Keycode key;
        uint16_t virtual_key;  // 0: the key is ignored
    };
    // Letters and digits keep their capital ASCII codes, so SDLK_a, which is 0x61, becomes 0x41.
    // The function keys run on from 0x70, which puts F10 at 0x79 and F12 at 0x7B. The last row
    // holds keys that are not passed on.
    const Case cases[] = {
        {SDLK_F1, 0x70},      {SDLK_F12, 0x7B},      {SDLK_TAB, 0x09},   {SDLK_SPACE, 0x20},
        {SDLK_ESCAPE, 0x1B},  {SDLK_UP, 0x26},       {SDLK_KP_PLUS, 0x6B}, {SDLK_KP_MINUS, 0x6D},
        {SDLK_a, 0x41},       {SDLK_z, 0x5A},        {SDLK_0, 0x30},     {SDLK_9, 0x39},
        {SDLK_HOME, 0x24},    {SDLK_SLASH, 0xBF},    {SDLK_F10, 0x79},
        {SDLK_DOWN, 0},       {SDLK_LSHIFT, 0},      {SDLK_F13, 0},      {SDLK_KP_1, 0},
    };
    // One key at a time, so that a message from a key to be ignored cannot be taken for another's.
    for (const Case& c : cases) {
        push(key_down(c.key));
        std::vector<Message> messages = take_all();
        if (c.virtual_key == 0) {
            EXPECT_TRUE(messages.empty()) << SDL_GetKeyName(c.key);
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << SDL_GetKeyName(c.key);
        EXPECT_EQ(messages[0].kind, MessageKind::key_down);
        EXPECT_EQ(messages[0].key, c.virtual_key) << SDL_GetKeyName(c.key);
    }
}

TEST_F(SdlWindowTest, HeldKeysRepeatKeyDown) {
    push(key_down(SDLK_SPACE));
    push(key_down(SDLK_SPACE, 1));
    std::vector<Message> messages = take_all();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, MessageKind::key_down);
    EXPECT_EQ(messages[1].key, 0x20);
}

TEST_F(SdlWindowTest, PointerMessagesCarryClientCoordinatesAndMovesCoalesce) {
    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    push(mouse_motion(11, 21));
    push(mouse_motion(12, 22));
    push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22));
    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 1));
    push(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 30, 40));
    push(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 31, 41));
    push(mouse_motion(5, 6));
    struct Expected {
        MessageKind kind;
        int x, y;
    };
    // Eight events give six messages. The move to (11, 21) gives way to the one right after it,
    // and the middle button gives none. The moves to (12, 22) and (5, 6) stay apart because button
    // events lie between them.
    const Expected expected[] = {
        {MessageKind::left_down, 10, 20}, {MessageKind::mouse_move, 12, 22}, {MessageKind::left_up, 12, 22},
        {MessageKind::right_down, 30, 40}, {MessageKind::right_up, 31, 41}, {MessageKind::mouse_move, 5, 6},
    };
    std::vector<Message> messages = take_all();
    // Has to stop the test on a mismatch, as the loop below uses the same index for both lists.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].kind, expected[i].kind) << i;
        EXPECT_EQ(messages[i].x, expected[i].x) << i;
        EXPECT_EQ(messages[i].y, expected[i].y) << i;
    }
}

TEST_F(SdlWindowTest, WheelNotchesDroppedFilesAndControlZ) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    wheel.wheel.mouseX = 33;
    wheel.wheel.mouseY = 44;
    push(wheel);
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the same turn away
    // With the flipped direction, -1 counts as one step forward, the 1 expected below.
    wheel.wheel.y = -1;
    push(wheel);
    // The event still says flipped, but with no vertical turn it must give no message at all.
    wheel.wheel.y = 0;  // sideways only
    wheel.wheel.x = 3;
    push(wheel);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    // Whoever takes a drop event frees its file name with SDL_free, so the name has to come from
    // SDL's allocator and not from a literal.
    drop.drop.file = SDL_strdup("/tmp/dropped object.3ds");
    push(drop);
    SDL_Event control_z = key_down(SDLK_z);
    control_z.key.keysym.mod = KMOD_LCTRL;
    push(control_z);
    SDL_Event control_s = key_down(SDLK_s);  // Export as..., which does not step "speed" as S does
    control_s.key.keysym.mod = KMOD_RCTRL;
    push(control_s);
    std::vector<Message> messages = take_all();
    // Six events were pushed; the sideways wheel is the one without a message, so the drop follows
    // at index 2.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].kind, MessageKind::wheel);
    EXPECT_EQ(messages[0].wheel_steps, 2);
    EXPECT_EQ(messages[0].x, 33);  // where the pointer is: over the panel the wheel scrolls it
    EXPECT_EQ(messages[0].y, 44);
    EXPECT_EQ(messages[1].wheel_steps, 1);
    EXPECT_EQ(messages[2].kind, MessageKind::file_drop);
    EXPECT_EQ(messages[2].path, "/tmp/dropped object.3ds");
    EXPECT_EQ(messages[3].kind, MessageKind::key_down);
    // The letter's virtual key code, with Ctrl reported beside it. Ctrl and S instead become a
    // message kind of their own.
    EXPECT_EQ(messages[3].key, 'Z');
    EXPECT_EQ(messages[3].modifiers, modifier_ctrl);
    EXPECT_EQ(messages[4].kind, MessageKind::export_object);
    EXPECT_EQ(messages[4].path, "");
}

TEST_F(SdlWindowTest, ModifierKeysTravelWithTheKey) {
    struct Case {
        Uint16 mod;
        uint8_t modifiers;
    };
    // The left and right keys set the same flag, and both flags can be set together. Num Lock and
    // Caps Lock must not show up, or a lock left on would change what a key press looks like.
    for (Case c : {Case{KMOD_NONE, 0}, Case{KMOD_RCTRL, modifier_ctrl}, Case{KMOD_LSHIFT, modifier_shift},
                   Case{KMOD_LCTRL | KMOD_RSHIFT, modifier_ctrl | modifier_shift},
                   Case{KMOD_NUM | KMOD_CAPS, 0}}) {
        SDL_Event y = key_down(SDLK_y);
        y.key.keysym.mod = c.mod;
        push(y);
        std::vector<Message> messages = take_all();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].modifiers, c.modifiers) << c.mod;
    }
}

// A file chooser closing leaves its picture on the window: the box comes over the program's own.
TEST_F(SdlWindowTest, AMessageBoxShowsOverTheCurrentPicture) {
    std::vector<uint32_t> picture(64 * 48, 0x336699u);
    present_image(platform, picture.data(), 64, 48, 64, 0, 0);
    flush_presentation(platform);
    // The pointer is used again after the box; SDL keeps a window's surface valid until the window
    // is resized or destroyed.
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_window_handle(*platform.sdl));
    ASSERT_NE(surface, nullptr);
    // Painted straight onto the window's surface, past the platform, whose own copy of the picture
    // stays as it was.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xEE, 0xEE, 0xEE));  // the chooser's remains
    show_message_box(platform, "Not an 3d object file or read error.", BoxIcon::none);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    Uint8 r = 0, g = 0, b = 0;
    // Reads the pixel at column 30, row 20. The pitch counts bytes, hence the 4 bytes for each
    // pixel. SDL_GetRGB takes the channel order from the surface's format.
    SDL_GetRGB(*reinterpret_cast<Uint32*>(pixels + 20 * surface->pitch + 30 * 4), surface->format, &r, &g, &b);
    EXPECT_EQ(r, 0x33);
    EXPECT_EQ(g, 0x66);
    EXPECT_EQ(b, 0x99);
}

TEST_F(SdlWindowTest, ExposureOwesOnePaintAfterTheWaitingInput) {
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    // Both exposures are queued ahead of the key and the leave event, yet a single paint is
    // expected, behind them.
    push(exposed);
    push(exposed);
    push(key_down(SDLK_a));
    SDL_Event left{};
    left.type = SDL_WINDOWEVENT;
    left.window.event = SDL_WINDOWEVENT_LEAVE;
    push(left);
    std::vector<Message> messages = take_all();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, MessageKind::key_down);
    EXPECT_EQ(messages[1].kind, MessageKind::pointer_left);  // a tooltip goes with the pointer
    EXPECT_EQ(messages[2].kind, MessageKind::paint);
}

TEST_F(SdlWindowTest, ClosingDestroysOnceAndAPostedQuitComesFirst) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    push(close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Closing a window can bring both events, the window's close and SDL's own quit; together they
    // must give one destroy.
    push(quit);
    std::vector<Message> messages = take_all();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::destroy);

    // This key is still waiting when the quit is posted, and the quit must be handed out before
    // it.
    push(key_down(SDLK_a));
    post_quit(platform, 0);
    Message message;
    ASSERT_TRUE(take_window_message(platform, message));
    EXPECT_EQ(message.kind, MessageKind::quit);
}

TEST_F(SdlWindowTest, PresentationKeepsTheClientCopyAndFlushes) {
    std::vector<uint32_t> gradient(100 * 10);
    // Each pixel holds its own index, row * 100 + column, so a value read from the client tells
    // where it came from.
    for (int i = 0; i < 100 * 10; ++i) gradient[i] = static_cast<uint32_t>(i);
    present_image(platform, gradient.data(), 100, 10, 100, -10, 40);
    flush_presentation(platform);
    flush_presentation(platform);  // nothing new: nothing to upload
    // At x -10 the first ten columns are cut off, so client (0, 40) shows column 10 of row 0.
    // Client (63, 47) shows column 73 of row 7, which is 773; the rows 8 and 9 lie below the
    // window.
    EXPECT_EQ(platform.client[40 * 64 + 0], 10u);
    EXPECT_EQ(platform.client[47 * 64 + 63], 7u * 100 + 73);
}

TEST_F(SdlWindowTest, TitleIsTheWindowsOwn) {
    set_window_title(platform, "*pyramob.3DS - Veltrana SSE3");
    EXPECT_EQ(platform.title, "*pyramob.3DS - Veltrana SSE3");
    // The title is read back from SDL itself, through the window's number. Should number 1 not be
    // a live window, the loop tries those up to 15.
    SDL_Window* window = SDL_GetWindowFromID(1);
    for (Uint32 id = 1; window == nullptr && id < 16; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "*pyramob.3DS - Veltrana SSE3");
}

TEST(QueryScreenSize, ADriverWithoutDisplayCountsAsNoScreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Values that no screen has, so an untouched result can be told from one that was filled in.
    int width = -1, height = -1;
    std::string error;
    EXPECT_FALSE(query_screen_size(width, height, error));
    EXPECT_EQ(width, -1);
    EXPECT_FALSE(error.empty());
    // The reason has to fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace veltrana
