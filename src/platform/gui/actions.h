// Actions: a command with caption, hint, shortcut and state that menu items and buttons follow
// through their action link.
#pragma once

#include "platform/component.h"
#include "platform/gui/keyboard.h"

#include <functional>
#include <vector>

namespace ov {

class TActionLink;
class TActionList;

class TAction : public TComponent {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomAction;TContainedAction;TBasicAction")
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(QString Category READ Category WRITE SetCategory)

 public:
  explicit TAction(ComponentCore* owner = nullptr);
  ~TAction() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  QString Category() const { return category_; }
  void SetCategory(const QString& category) { category_ = category; }

  TActionList* ActionList() const { return list_; }
  void SetActionList(TActionList* list);

  // Runs the list's OnExecute and, unless it handled the action, OnExecute; answers whether a
  // handler ran. A disabled action does nothing.
  virtual bool Execute();
  // Runs OnUpdate; answers whether one is assigned.
  bool Update();

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 private:
  friend class TActionLink;
  void Changed();

  QString caption_, hint_, category_;
  TShortCut shortCut_ = 0;
  bool enabled_ = true, checked_ = false, visible_ = true;
  int imageIndex_ = -1;
  TActionList* list_ = nullptr;
  std::vector<TActionLink*> links_;
};

using TActionEvent = std::function<void(TAction* action, bool& handled)>;

class TActionList : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TActionList(ComponentCore* owner = nullptr);
  ~TActionList() override;
  int ActionCount() const { return int(actions_.size()); }
  TAction* Actions(int index) const;
  // Runs every action's OnUpdate.
  void UpdateActions();

  TActionEvent OnExecute;
  TActionEvent OnUpdate;

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};

// What an action's client shows of it (a menu item, a button).
struct TActionClient {
  std::function<void(const TAction&)> Apply;
};

// Binds a client to an action: the client follows the action's caption, hint, shortcut and
// state; the link ends when the action is freed.
class TActionLink {
 public:
  TActionLink(TAction* action, TActionClient client);
  ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;
  TAction* Action() const { return action_; }
  bool Execute();

 private:
  friend class TAction;
  TAction* action_;
  TActionClient client_;
};

}  // namespace ov
