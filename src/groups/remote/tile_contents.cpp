/*
 * Gives tiles two things they cannot get by themselves: a line component made from an item's
 * properties, and the path of a media preview. makeLine turns the item's map into JSON, wraps it
 * in a play content at the item's place and lets the component factory make the view model.
 * previewFile asks the current media library. Both answer with nothing when a step has nothing to
 * give.
 */
#include "groups/remote/tile_contents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include "components/component_model_factory.h"
#include "components/component_view_model.h"
#include "content/model/media_type.h"
#include "playback/model/group_play_node.h"
#include "playback/play_control.h"
#include "playlist/model/content/content_type.h"

namespace oblanto {

std::unique_ptr<ComponentViewModel> TileContents::makeLine(const QObject& item) const {
  const QVariantMap dictionary = item.property("dictionary").toMap();
  if (dictionary.isEmpty()) return nullptr;
  auto* factory = dynamic_cast<ComponentModelFactory*>(&control_.factory());
  if (!factory) return nullptr;
  const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Compact);
  // The record holds an nlohmann value, so Qt's JSON goes through text. The last argument turns
  // exceptions off: text that cannot be parsed gives a discarded value, which the is_object check
  // refuses.
  nlohmann::json data = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (!data.is_object()) return nullptr;
  // A property the item lacks reads as 0.
  auto number = [&item](const char* name) { return static_cast<float>(item.property(name).toDouble()); };
  FlingoData record;
  record.type = ComponentType::line;
  record.id = item.property("id").toString().toStdString();
  record.dictionaryData = std::move(data);
  record.x = number("x");
  record.y = number("y");
  record.width = number("width");
  record.height = number("height");
  auto content = ContentType::makeFlingoPlayContent(record.id, ComponentType::line, std::nullopt, std::nullopt,
                                                    record.x, record.y, record.width, record.height);
  content->setFlingoData(record);
  std::unique_ptr<ComponentViewModel> made =
      factory->make(content, contentRefOf(*content), control_, nullptr, std::nullopt);
  // The drawing's view draws a line component only.
  if (!made || made->componentKind().toStdString() != keywordOf(ComponentType::line)) return nullptr;
  return made;
}

QString TileContents::previewFile(const QString& content, const QString& media) const {
  if (content.isEmpty() || media.isEmpty()) return {};
  // Holding the shared pointer keeps this library alive through the lookup, even if the controller
  // takes up another one.
  const std::shared_ptr<const MediaType> library = control_.current().mediaLibrary;
  if (!library) return {};
  const auto file = library->getMediaFile(media.toStdString(), content.toStdString());
  if (!file || !file->path) return {};
  return QString::fromStdString((*file->path / (media.toStdString() + ".original.preview")).string());
}

}  // namespace oblanto
