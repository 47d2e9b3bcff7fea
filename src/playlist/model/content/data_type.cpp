#include "playlist/model/content/data_type.h"

#include "base/logging/log.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

constexpr auto kDataKeys = recordKeys(
    "audiochannel", "columns", "type", "url", "volume", "media_file", "media_width", "media_height", "performance",
    "flash", "dragdrop", "touchscroll", "keyboardActive", "mobileagent", "username", "password", "text", "valign",
    "textHeightFactor", "splitter", "separator", "feedimagesvisible", "animation", "font", "align", "speed", "subtitle",
    "startpaused", "cutending", "cutbeginning", "controls", "audiosource", "media_pages", "pages", "media_folder",
    "media_feed", "media_app", "dynamicmediasource", "contentfit", "itemduration", "playorder", "transition",
    "pagecontroller", "pagecontrollermode", "continuous", "scrolling", "displaytype", "rowheight", "datasource", "icon",
    "iconlabel", "headline", "padding", "language", "color", "correctLevel", "contentfillmode", "action", "device",
    "menubar", "cacheActive", "scaninterval", "launch_path", "launch_args", "hide_mediabrowser", "direction",
    "inputMin", "inputMax", "displayType", "displayMin", "displayMax", "valueGetter", "valueSetter");
using DataFields = RecordFields<kDataKeys>;

bool given(const Sparse<std::string>& field) { return field && !field->empty(); }

DynamicMediaSource derivedSource(const DataType& d) {
  if (given(d.media_folder)) return given(d.media_feed) ? DynamicMediaSource::multi : DynamicMediaSource::folder;
  return given(d.media_feed) ? DynamicMediaSource::url : DynamicMediaSource::noSource;
}

// Rule 3: a mapping record, else a single channel number; neither fails the record.
std::optional<AudioChannelsType> readAudioChannel(const DataFields& node) {
  auto mapping = node.attempt<AudioChannelsType>("audiochannel");
  if (!mapping || mapping->channel.empty()) {
    if (auto first = node.attempt<std::int64_t>("audiochannel"))
      if (auto built = AudioChannelsType::firstOutput(*first)) mapping = std::move(built);
  }
  return mapping;
}

// Rule 7: the first "columns" node holds the columns; an unreadable list is the empty list.
std::optional<std::vector<Column>> readColumns(const DataFields& node) {
  const auto wrapper = node.findElement("columns");
  if (!wrapper) {
    if (node.find("columns")) fail(DecodingError::Kind::typeMismatch, node.path() + "@columns", "expected a list of columns");
    return std::nullopt;
  }
  try {
    std::vector<Column> columns;
    for (const auto& entry : wrapper->children()) columns.push_back(Column::decode(entry));
    return columns;
  } catch (const PlaylistException&) {
    LOG_DEBUG("error parsing columns...");
    return std::vector<Column>{};
  }
}

}  // namespace

DataType::DataType(ComponentType type_, std::optional<bool> startpaused_, std::optional<float> volume_)
    : type(type_), volume(volume_), startpaused(startpaused_) {}

DataType DataType::decode(const XmlValue& value) {
  const DataFields node(value);
  DataType d;
  if (auto kind = node.attempt<ComponentType>("type")) {
    d.type = *kind;
  } else {
    d.type = ComponentType::shape;
    LOG_WARNING("component of type {} is not implemented", node.attempt<std::string>("type").value_or("unknown"));
  }
  d.url = node.optional<std::string>("url");
  d.volume = node.optional<float>("volume");
  d.media_file = node.optional<std::string>("media_file");
  d.media_width = node.optional<float>("media_width");
  d.media_height = node.optional<float>("media_height");
  d.performance = node.optional<bool>("performance");
  d.flash = node.optional<bool>("flash");
  d.dragdrop = node.optional<bool>("dragdrop");
  d.touchscroll = node.optional<bool>("touchscroll");
  d.keyboardActive = node.optional<bool>("keyboardActive");
  d.mobileagent = node.optional<std::string>("mobileagent");
  d.username = node.optional<std::string>("username");
  d.password = node.optional<std::string>("password");
  d.text = node.optional<std::string>("text");
  d.valign = node.optional<std::string>("valign");
  d.textHeightFactor = node.optional<float>("textHeightFactor");
  d.splitter = node.optional<std::string>("splitter");
  d.separator = node.optional<std::string>("separator");
  d.feedimagesvisible = node.optional<bool>("feedimagesvisible");
  d.animation = node.optional<TransitionType>("animation");
  d.font = node.optional<FontType>("font");
  d.align = node.optional<AlignType>("align");
  d.speed = node.optional<float>("speed");
  d.subtitle = node.optional<bool>("subtitle");
  d.startpaused = node.optional<bool>("startpaused");
  d.cutending = node.optional<float>("cutending");
  d.cutbeginning = node.optional<float>("cutbeginning");
  d.audiochannel = readAudioChannel(node);
  d.controls = node.optional<bool>("controls").value_or(d.type == ComponentType::dynamic);
  d.audiosource = node.optional<std::string>("audiosource");
  d.media_pages = node.optional<std::int64_t>("media_pages");
  d.pages = node.optional<std::string>("pages");
  d.media_folder = node.optional<std::string>("media_folder");
  d.media_feed = node.optional<std::string>("media_feed");
  d.media_app = node.optional<std::string>("media_app");
  d.dynamicmediasource = node.optional<DynamicMediaSource>("dynamicmediasource");
  if (!d.dynamicmediasource) d.dynamicmediasource = derivedSource(d);
  d.contentfit = node.optional<std::string>("contentfit");
  d.itemduration = node.optional<float>("itemduration");
  d.playorder = node.optional<std::string>("playorder");
  d.transition = node.optional<TransitionType>("transition");
  d.pagecontroller = node.optional<bool>("pagecontroller").value_or(false);
  d.pagecontrollermode = node.optional<PageControllerMode>("pagecontrollermode")
                             .value_or(d.pagecontroller ? PageControllerMode::dots : PageControllerMode::none);
  d.continuous = node.optional<bool>("continuous");
  d.scrolling = node.optional<std::string>("scrolling");
  d.displaytype = node.optional<std::string>("displaytype");
  d.rowheight = node.optional<double>("rowheight");
  d.datasource = node.optional<DataSourceType>("datasource");
  d.icon = node.attempt<IconType>("icon");
  d.iconlabel = node.optional<IconlabelType>("iconlabel");
  d.headline = node.optional<HeadlineType>("headline");
  d.columns = readColumns(node);
  d.padding = node.optional<double>("padding");
  d.language = node.optional<std::string>("language");
  d.color = node.optional<std::string>("color");
  d.correctLevel = node.optional<std::string>("correctLevel");
  d.contentfillmode = node.optional<std::string>("contentfillmode");
  d.action = node.optional<CameraAction>("action");
  d.device = node.optional<std::string>("device");
  d.menubar = node.optional<bool>("menubar");
  d.cacheActive = node.optional<bool>("cacheActive");
  d.scaninterval = node.optional<float>("scaninterval");
  d.launch_path = node.optional<std::string>("launch_path");
  d.launch_args = node.optional<std::string>("launch_args");
  d.hide_mediabrowser = node.optional<bool>("hide_mediabrowser");
  d.direction = node.optional<SliderDirection>("direction");
  d.inputMin = node.optional<double>("inputMin");
  d.inputMax = node.optional<double>("inputMax");
  d.displayType = node.attempt<SliderDisplayType>("displayType");
  d.displayMin = node.optional<double>("displayMin");
  d.displayMax = node.optional<double>("displayMax");
  d.valueGetter = node.optional<std::string>("valueGetter");
  d.valueSetter = node.optional<std::string>("valueSetter");
  // Rule 9: the slider's icon keyword shares the key of the menu icon record.
  d.sliderIcon = node.attempt<SliderIcon>("icon");
  return d;
}

void DataType::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("url", url);
  writer.write("volume", volume);
  writer.write("media_file", media_file);
  writer.write("media_width", media_width);
  writer.write("media_height", media_height);
  writer.write("performance", performance);
  writer.write("flash", flash);
  writer.write("dragdrop", dragdrop);
  writer.write("touchscroll", touchscroll);
  writer.write("keyboardActive", keyboardActive);
  writer.write("mobileagent", mobileagent);
  writer.write("username", username);
  // "password" is left out on purpose: a credential never travels back out of the player.
  writer.write("controls", controls);
  writer.write("text", text);
  writer.write("valign", valign);
  writer.write("textHeightFactor", textHeightFactor);
  writer.write("splitter", splitter);
  writer.write("separator", separator);
  writer.write("feedimagesvisible", feedimagesvisible);
  writer.write("animation", animation);
  writer.write("font", font);
  writer.write("align", align);
  writer.write("speed", speed);
  writer.write("subtitle", subtitle);
  writer.write("startpaused", startpaused);
  writer.write("cutending", cutending);
  writer.write("cutbeginning", cutbeginning);
  writer.write("audiochannel", audiochannel);
  writer.write("audiosource", audiosource);
  writer.write("media_pages", media_pages);
  writer.write("pages", pages);
  writer.write("media_folder", media_folder);
  writer.write("media_feed", media_feed);
  writer.write("media_app", media_app);
  writer.write("dynamicmediasource", dynamicmediasource);
  writer.write("contentfit", contentfit);
  writer.write("itemduration", itemduration);
  writer.write("playorder", playorder);
  writer.write("transition", transition);
  writer.write("pagecontroller", pagecontroller);
  writer.write("pagecontrollermode", pagecontrollermode);
  writer.write("continuous", continuous);
  writer.write("scrolling", scrolling);
  writer.write("displaytype", displaytype);
  writer.write("rowheight", rowheight);
  writer.write("datasource", datasource);
  writer.write("icon", icon);
  writer.write("iconlabel", iconlabel);
  writer.write("headline", headline);
  if (columns) writer.writeList("columns", *columns, "column");
  writer.write("padding", padding);
  writer.write("language", language);
  writer.write("color", color);
  writer.write("correctLevel", correctLevel);
  writer.write("contentfillmode", contentfillmode);
  writer.write("action", action);
  writer.write("device", device);
  writer.write("menubar", menubar);
  writer.write("cacheActive", cacheActive);
  writer.write("scaninterval", scaninterval);
  writer.write("launch_path", launch_path);
  writer.write("launch_args", launch_args);
  writer.write("hide_mediabrowser", hide_mediabrowser);
  writer.write("sliderIcon", sliderIcon);
  writer.write("direction", direction);
  writer.write("inputMin", inputMin);
  writer.write("inputMax", inputMax);
  writer.write("displayType", displayType);
  writer.write("displayMin", displayMin);
  writer.write("displayMax", displayMax);
  writer.write("valueGetter", valueGetter);
  writer.write("valueSetter", valueSetter);
}

}  // namespace oblanto
