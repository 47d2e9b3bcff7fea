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
  // Laid out by size, not in the keys' reading order (data_type.cpp lists that): a group holds
  // one of these for each of up to a million content elements. Numbers and records that few
  // elements set are Sparse too.
  Sparse<std::string> url;
  Sparse<std::string> media_file;
  Sparse<std::string> mobileagent;
  Sparse<std::string> username;
  Sparse<std::string> password;  // kept in memory only: never written back or logged
  Sparse<std::string> text;
  Sparse<std::string> valign;
  Sparse<std::string> splitter;
  Sparse<std::string> separator;
  Sparse<TransitionType> animation;
  Sparse<FontType> font;
  Sparse<AlignType> align;
  Sparse<AudioChannelsType> audiochannel;  // a mapping record, or one channel number
  Sparse<std::string> audiosource;
  Sparse<std::int64_t> media_pages;
  Sparse<std::string> pages;
  Sparse<std::string> media_folder;
  Sparse<std::string> media_feed;
  Sparse<std::string> media_app;
  Sparse<std::string> contentfit;
  Sparse<std::string> playorder;
  Sparse<TransitionType> transition;
  Sparse<std::string> scrolling;
  Sparse<std::string> displaytype;
  Sparse<double> rowheight;
  Sparse<DataSourceType> datasource;
  Sparse<IconType> icon;
  Sparse<std::vector<Column>> columns;
  Sparse<double> padding;
  Sparse<std::string> language;
  Sparse<std::string> color;
  Sparse<std::string> correctLevel;
  Sparse<std::string> contentfillmode;
  Sparse<std::string> device;
  Sparse<std::string> launch_path;
  Sparse<std::string> launch_args;
  Sparse<double> inputMin;
  Sparse<double> inputMax;
  Sparse<double> displayMin;
  Sparse<double> displayMax;
  Sparse<std::string> valueGetter;
  Sparse<std::string> valueSetter;
  std::optional<float> volume;
  std::optional<float> media_width;
  std::optional<float> media_height;
  std::optional<float> textHeightFactor;
  std::optional<float> speed;
  std::optional<float> cutending;
  std::optional<float> cutbeginning;
  std::optional<float> itemduration;
  std::optional<float> scaninterval;
  std::optional<bool> performance;
  std::optional<bool> flash;
  std::optional<bool> dragdrop;
  std::optional<bool> touchscroll;
  std::optional<bool> keyboardActive;
  std::optional<bool> feedimagesvisible;
  std::optional<bool> subtitle;
  std::optional<bool> startpaused;
  std::optional<DynamicMediaSource> dynamicmediasource;  // derived when decoding if missing
  std::optional<bool> continuous;
  std::optional<IconlabelType> iconlabel;
  std::optional<HeadlineType> headline;
  std::optional<CameraAction> action;
  std::optional<bool> menubar;
  std::optional<bool> cacheActive;
  std::optional<bool> hide_mediabrowser;
  std::optional<SliderIcon> sliderIcon;  // read from the key "icon"
  std::optional<SliderDirection> direction;
  std::optional<SliderDisplayType> displayType;
  ComponentType type = ComponentType::shape;
  bool controls = false;  // default: true for dynamic only
  bool pagecontroller = false;
  PageControllerMode pagecontrollermode = PageControllerMode::none;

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
