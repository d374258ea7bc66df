// A request to end the loop, made from a signal handler, reaches a loop that waits for events.
#include "tests/platform/gui/display/display_fixture.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace {

void end_loop_on_signal(int) { gui_request_loop_end(); }

bool g_idle_ran = false;
int note_idle_and_close() {
  g_idle_ran = true;
  return GUI_CLOSE;
}

class LoopEndRequest : public DisplayGui {};

TEST_F(LoopEndRequest, ASignalEndsAWaitingLoopAndLeavesTheDialogShown) {
  GuiElement* dialog = gui_create_dialog(gui_create_label("waiting"));
  show(dialog, 40, 40);
  struct sigaction action = {};
  action.sa_handler = end_loop_on_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);

  // No idle function is bound: the loop waits for an event that never comes.
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  const pthread_t loop_thread = pthread_self();
  std::thread sender([loop_thread] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(loop_thread, SIGUSR1);
  });
  EXPECT_EQ(gui_main_loop(), 0);
  sender.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(gui_script_visible(dialog));

  // The request was taken: a later loop runs until something else ends it.
  g_idle_ran = false;
  gui_register_callback(GUI_IDLE_NAME, note_idle_and_close);
  gui_main_loop();
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  EXPECT_TRUE(g_idle_ran);
}

// Even when the signal lands on another thread than the loop's, the loop wakes.
TEST_F(LoopEndRequest, ARequestFromAnotherThreadWakesTheLoop) {
  GuiElement* dialog = gui_create_dialog(gui_create_label("waiting"));
  show(dialog, 40, 40);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gui_request_loop_end();
  });
  EXPECT_EQ(gui_main_loop(), 0);
  sender.join();
}

}  // namespace
