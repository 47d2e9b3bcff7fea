#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "components/frame_report.h"
#include "components/model/drag_region.h"
#include "platform/screen_rect.h"
#include "playback/playback_timers.h"
#include "playlist/model/content/flingo_data.h"

namespace oblanto {

class ComponentViewModel;

// What a component does when it is touched, dragged and handed over: its shapes on screen, the
// drag that moves it, the push off an edge that hands its media to the peer screen there and puts
// it back at its place, and, as a container, the model another player handed to it.
class ComponentHandOver : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Every component has its own.")
  Q_MOC_INCLUDE("components/component_view_model.h")
  Q_PROPERTY(oblanto::ComponentViewModel* flingoViewModel READ flingoViewModel NOTIFY flingoViewModelChanged)
  Q_PROPERTY(double flingoFadeDuration READ flingoFadeDuration NOTIFY flingoViewModelChanged)
  Q_PROPERTY(oblanto::FrameReport* closeFrame READ closeFrame CONSTANT)

 public:
  explicit ComponentHandOver(ComponentViewModel& component);
  ~ComponentHandOver() override;

  // A tap on the close shape stops the component; true when it did.
  bool tapClosed(double x, double y);
  bool hitTest(double x, double y) const;

  // The drag moves the component (slide fractions).
  Q_INVOKABLE void dragTo(double x, double y);
  // The edge region the component was pushed into, none while it is on the slide.
  std::optional<ScreenRegion> flingoRegion() const;
  // Hands the component's media file to the peer screen of the region.
  void sendFlingo(ScreenRegion region);
  // Fades the component out and puts it back at its content position, faded in again or stopped.
  void resetDragPosition(bool reappear);
  // A drag ended: true when the component was dropped on a screen region.
  Q_INVOKABLE bool endDrag();

  // Container role: shows a model handed over by another player, until cleared.
  void showFlingo(std::shared_ptr<ComponentViewModel> model);
  // The record of what the container shows now.
  void receiveFlingoData(const FlingoData& record);
  void clearFlingoData();
  ComponentViewModel* flingoViewModel() const { return flingoViewModel_.get(); }
  ComponentViewModel* parentComponent() const;
  double flingoFadeDuration() const { return flingoFadeDuration_; }

  // Kept up to date by the component's container view and its close button. The close buttons
  // report their frames to `closeFrame`, where the first one that reports wins; setCloseShape
  // reports for a caller that names no view.
  const std::optional<ScreenRect>& currentShape() const { return currentShape_; }
  std::optional<ScreenRect> closeShape() const { return closeFrame_.reported(); }
  FrameReport* closeFrame() { return &closeFrame_; }
  Q_INVOKABLE void setCurrentShape(double x, double y, double width, double height);
  Q_INVOKABLE void setCloseShape(double x, double y, double width, double height);
  Q_INVOKABLE void clearCloseShape() { closeFrame_.clear(); }
  // The component's close button was pressed: it stops.
  Q_INVOKABLE void close();

 signals:
  void flingoViewModelChanged();

 private:
  void cancelTimer(std::optional<PlaybackTimers::Id>& timer);

  ComponentViewModel& component_;
  std::optional<ScreenRect> currentShape_;
  FrameReport closeFrame_;
  std::shared_ptr<ComponentViewModel> flingoViewModel_;
  QPointer<ComponentViewModel> parentComponent_;
  double flingoFadeDuration_ = 0;
  std::optional<PlaybackTimers::Id> flingoTimer_;
  std::optional<PlaybackTimers::Id> resetTimer_;
  double resetOpacity_ = 1.0;
};

}  // namespace oblanto
