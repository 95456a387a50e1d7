// A scripted dialog provider for tests: each call takes the next armed answer of its kind; a call
// with none armed fails the test and answers as a cancel. Armed answers left at the end fail too.
#pragma once

#include "platform/gui/dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace ov::testing {

// Answers are queued callables, one queue per dialog kind, and each is taken from the front.
class ScriptedDialogs : public DialogProvider {
 public:
  // The Scope and the provider share these queues through a shared_ptr, because the provider
  // itself is handed over to SetDialogProvider.
  struct Calls {
    std::deque<std::function<TModalResult(const QString& caption, const QString& text, TMsgDlgType, TMsgDlgButtons)>>
        message;
    std::deque<std::function<bool(const QString& caption, const QString& prompt, QString& value)>> input;
    std::deque<std::function<bool(TFileRequest&)>> file;
    std::deque<std::function<bool(QString& folder)>> folder;
    std::deque<std::function<bool(TColor&)>> color;
    std::deque<std::function<bool(TDateRequest&)>> date;
  };

  // Installs a scripted provider for the scope and puts the previous one back at its end.
  class Scope {
   public:
    Scope() : calls_(std::make_shared<Calls>()) {
      // SetDialogProvider hands back the provider it replaces; it is kept so the destructor can
      // put it back.
      previous_ = SetDialogProvider(std::make_unique<ScriptedDialogs>(calls_));
    }
    ~Scope() {
      // The previous provider goes back first, so it is restored whatever the leftover check below
      // reports.
      SetDialogProvider(std::move(previous_));
      // The total over all six queues; for example, one unused colour answer makes 1 and one
      // failure.
      const size_t left = calls_->message.size() + calls_->input.size() + calls_->file.size() + calls_->folder.size() +
                          calls_->color.size() + calls_->date.size();
      EXPECT_EQ(left, 0u) << "scripted dialog answers left unused";
    }
    Calls& operator*() { return *calls_; }
    Calls* operator->() { return calls_.get(); }

   private:
    std::shared_ptr<Calls> calls_;
    std::unique_ptr<DialogProvider> previous_;
  };

  explicit ScriptedDialogs(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}

  // The last parameter is not passed to the scripted answers.
  TModalResult Message(const QString& caption, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                       TMsgDlgButtons) override {
    if (Unscripted(calls_->message, "message", text)) return mrCancel;
    return Take(calls_->message)(caption, text, type, buttons);
  }
  bool Input(const QString& caption, const QString& prompt, QString& value) override {
    // The && stops early, so Take never reads the front of an empty queue; an unscripted input
    // answers false and leaves value as it was.
    return !Unscripted(calls_->input, "input", prompt) && Take(calls_->input)(caption, prompt, value);
  }
  bool File(TFileRequest& request) override {
    return !Unscripted(calls_->file, "file", request.title) && Take(calls_->file)(request);
  }
  bool Folder(const QString& title, QString& folder) override {
    return !Unscripted(calls_->folder, "folder", title) && Take(calls_->folder)(folder);
  }
  bool Color(TColor& color) override {
    // A colour dialog has no text, so its failure message ends after the kind.
    return !Unscripted(calls_->color, "colour", QString()) && Take(calls_->color)(color);
  }
  bool Date(TDateRequest& request) override {
    return !Unscripted(calls_->date, "date", request.caption) && Take(calls_->date)(request);
  }

 private:
  template <typename Q>
  static bool Unscripted(const Q& queue, const char* kind, const QString& text) {
    if (!queue.empty()) return false;
    ADD_FAILURE() << "unscripted " << kind << " dialog: " << text.toStdString();
    return true;
  }
  template <typename Q>
  static typename Q::value_type Take(Q& queue) {
    // The step is moved out and popped before the caller runs it, so a running step may arm more
    // answers of its own kind without meeting itself again.
    auto step = std::move(queue.front());
    queue.pop_front();
    return step;
  }
  std::shared_ptr<Calls> calls_;
};

}  // namespace ov::testing
