#pragma once

// A dealer database on a PostgreSQL server (ServerEngine.cpp).

#include "ServerAddress.h"

#include <functional>

namespace plankora::db {

struct ConnectionState;
struct OpenOptions;

namespace server {

// Connects the state to the server database and gives it its engine; with
// options.create, makes the layer's own tables and types in an empty one.
// ServerUnreachable names a server that cannot be reached.
void open(ConnectionState& state, const ServerAddress& address, const OpenOptions& options);
// Database::answersNewConnection on a server.
bool answersNewConnection(const ServerAddress& address, int limitMs, const std::function<bool()>& keepOn);

}  // namespace server
}  // namespace plankora::db
