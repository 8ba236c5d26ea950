#pragma once
// The few things of the map side that only the main window can do.

class QWidget;
struct RemovalParts;

class WindowHooks {
 public:
  // The window itself: owner of dialogs and tool windows, holder of the caption.
  virtual QWidget* WindowWidget() = 0;
  virtual void ShowMapView() = 0;
  // What taking reports away works on.
  virtual const RemovalParts& Removal() = 0;
  // Rewrites the own position's tree nodes after a new fix.
  virtual void UpdateMyPositionNodes() = 0;
  // The GPS panel was closed: its View menu item follows.
  virtual void UncheckViewGpsPanelMenu() = 0;

 protected:
  WindowHooks() = default;
  ~WindowHooks() = default;
};
