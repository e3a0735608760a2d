/*
 * Registers the path drag handler and the node struct its paths are made of, each under a name for
 * lookup.
 */
#include "engine/type_registry.h"
#include "level_framework/drag_path_handler.h"

namespace BriskoGames::NolvexProject {

void RegisterPathDragTypes() {
  // The key carries the outer class, "DragPathHandler.Node", matching the nested C++ type.
  engine::TypeRegistry::Struct<DragPathHandler::Node>("DragPathHandler.Node")
      .Field("position", &DragPathHandler::Node::position)
      .Field("links", &DragPathHandler::Node::links)
      .Field("uid", &DragPathHandler::Node::uid)
      .Field("name", &DragPathHandler::Node::name);
  engine::TypeRegistry::Component<DragPathHandler>("DragPathHandler");
}

}  // namespace BriskoGames::NolvexProject
