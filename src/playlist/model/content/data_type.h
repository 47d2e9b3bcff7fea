#pragma once

// The configuration record of the component that shows a content element ("data"). `type`
// selects the component; the other fields are settings that only some kinds read. Shared by
// reference between the content element and the view models that read it. Texts and records
// are Sparse (one pointer, nothing more while absent): most keys are absent from most elements.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/column.h"
#include "playlist/model/content/align_type.h"
#include "playlist/model/content/audio_channels_type.h"
#include "playlist/model/content/component_enumerations.h"
#include "playlist/model/content/component_type.h"
#include "playlist/model/content/data_source_type.h"
#include "playlist/model/content/font_type.h"
#include "playlist/model/content/icon_type.h"
#include "playlist/model/content/transition_type.h"
#include "playlist/model/menu_type.h"
#include "playlist/model/reading/sparse.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

class DataType {
 public:
  ComponentType type = ComponentType::shape;
  Sparse<std::string> url;
  std::optional<float> volume;
  Sparse<std::string> media_file;
  std::optional<float> media_width;
  std::optional<float> media_height;
  std::optional<bool> performance;
  std::optional<bool> flash;
  std::optional<bool> dragdrop;
  std::optional<bool> touchscroll;
  std::optional<bool> keyboardActive;
  Sparse<std::string> mobileagent;
  Sparse<std::string> username;
  Sparse<std::string> password;  // kept in memory only: never written back or logged
  bool controls = false;  // default: true for dynamic only
  Sparse<std::string> text;
  Sparse<std::string> valign;
  std::optional<float> textHeightFactor;
  Sparse<std::string> splitter;
  Sparse<std::string> separator;
  std::optional<bool> feedimagesvisible;
  Sparse<TransitionType> animation;
  Sparse<FontType> font;
  Sparse<AlignType> align;
  std::optional<float> speed;
  std::optional<bool> subtitle;
  std::optional<bool> startpaused;
  std::optional<float> cutending;
  std::optional<float> cutbeginning;
  Sparse<AudioChannelsType> audiochannel;  // a mapping record, or one channel number
  Sparse<std::string> audiosource;
  std::optional<std::int64_t> media_pages;
  Sparse<std::string> pages;
  Sparse<std::string> media_folder;
  Sparse<std::string> media_feed;
  Sparse<std::string> media_app;
  std::optional<DynamicMediaSource> dynamicmediasource;  // derived when decoding if missing
  Sparse<std::string> contentfit;
  std::optional<float> itemduration;
  Sparse<std::string> playorder;
  Sparse<TransitionType> transition;
  bool pagecontroller = false;
  PageControllerMode pagecontrollermode = PageControllerMode::none;
  std::optional<bool> continuous;
  Sparse<std::string> scrolling;
  Sparse<std::string> displaytype;
  std::optional<double> rowheight;
  Sparse<DataSourceType> datasource;
  Sparse<IconType> icon;
  std::optional<IconlabelType> iconlabel;
  std::optional<HeadlineType> headline;
  Sparse<std::vector<Column>> columns;
  std::optional<double> padding;
  Sparse<std::string> language;
  Sparse<std::string> color;
  Sparse<std::string> correctLevel;
  Sparse<std::string> contentfillmode;
  std::optional<CameraAction> action;
  Sparse<std::string> device;
  std::optional<bool> menubar;
  std::optional<bool> cacheActive;
  std::optional<float> scaninterval;
  Sparse<std::string> launch_path;
  Sparse<std::string> launch_args;
  std::optional<bool> hide_mediabrowser;
  std::optional<SliderIcon> sliderIcon;  // read from the key "icon"
  std::optional<SliderDirection> direction;
  std::optional<double> inputMin;
  std::optional<double> inputMax;
  std::optional<SliderDisplayType> displayType;
  std::optional<double> displayMin;
  std::optional<double> displayMax;
  Sparse<std::string> valueGetter;
  Sparse<std::string> valueSetter;

  DataType() = default;
  // For synthetic content: every other field absent, controls and pagecontroller false, mode none.
  DataType(ComponentType type, std::optional<bool> startpaused, std::optional<float> volume);

  // Fails with the first value that cannot be read, except where the rules let a field fall back:
  // an unknown kind becomes shape (with a local warning), audiochannel/icon/displayType/sliderIcon
  // are dropped when malformed, unreadable columns are the empty list.
  static DataType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
};

}  // namespace oblanto
