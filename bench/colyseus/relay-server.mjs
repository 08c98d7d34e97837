// Colyseus's own relay room, as a Colyseus user would start it, for bench/rooms-colyseus.sh to
// measure against velkaro-rooms: every message a member sends goes to the room's other members
// with the sender's session id. Usage: node relay-server.mjs PORT
import { Server, RelayRoom } from "@colyseus/core";
import { WebSocketTransport } from "@colyseus/ws-transport";

const port = Number(process.argv[2]);
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  console.error("usage: node relay-server.mjs PORT");
  process.exit(2);
}
const server = new Server({ transport: new WebSocketTransport(), greet: false, gracefullyShutdown: false });
server.define("relay", RelayRoom, { maxClients: 10 });
await server.listen(port, "127.0.0.1");
console.log(`serving on 127.0.0.1:${port}`);
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => process.exit(0));
