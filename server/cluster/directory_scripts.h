#pragma once
// The directory's reads and writes that must see and change several keys at once, as Lua run
// by Redis in one step. Key layout: directory_keys.h.
namespace pondra::server::directory_scripts {

// KEYS[1] room key; ARGV[1] node key prefix. -> {node, url}, or nil when no live node hosts it.
inline constexpr const char* kFind = R"lua(
local node = redis.call('GET', KEYS[1])
if not node then return false end
local url = redis.call('GET', ARGV[1] .. node)
if not url then return false end
return {node, url}
)lua";

// KEYS[1] room key; ARGV[1] this node; ARGV[2] expiry ms; ARGV[3] node key prefix.
// -> {this node} when the name is now this node's, or {node, url} of the live node holding it.
// A name held by a node that stopped refreshing itself is taken over.
inline constexpr const char* kClaim = R"lua(
local node = redis.call('GET', KEYS[1])
if node and node ~= ARGV[1] then
  local url = redis.call('GET', ARGV[3] .. node)
  if url then return {node, url} end
end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return {ARGV[1]}
)lua";

// KEYS[1] room key; ARGV[1] this node; ARGV[2] expiry ms. Refreshes the entry of a room this
// node hosts -> 1, or 0 when another node holds the name now (this node lost it while away).
inline constexpr const char* kRefresh = R"lua(
local node = redis.call('GET', KEYS[1])
if node and node ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1
)lua";

// KEYS[1] room key; ARGV[1] this node. Drops the entry if it is still this node's.
inline constexpr const char* kRelease = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)lua";

// KEYS[1] open set; ARGV[1] this node; ARGV[2] node key prefix; ARGV[3] room key prefix of the
// game. -> {node, name, url} of the oldest open room of another live node, or nil. Entries of
// nodes gone or rooms no longer theirs are dropped on the way.
// With an offer (KEYS[2] the offered room's key; ARGV[4] its open-set member, ARGV[5] its score,
// ARGV[6] the entries' expiry ms), finding none lists the offered room as this node's, open,
// -> {this node}: a search of another node that runs next finds it.
inline constexpr const char* kFindOpen = R"lua(
local members = redis.call('ZRANGE', KEYS[1], 0, 63)
for _, m in ipairs(members) do
  local sep = string.find(m, ':', 1, true)
  if sep then
    local node = string.sub(m, 1, sep - 1)
    local name = string.sub(m, sep + 1)
    if node ~= ARGV[1] then
      local url = redis.call('GET', ARGV[2] .. node)
      if url and redis.call('GET', ARGV[3] .. name) == node then return {node, name, url} end
      redis.call('ZREM', KEYS[1], m)
    end
  end
end
if KEYS[2] then
  redis.call('SET', KEYS[2], ARGV[1], 'PX', ARGV[6])
  redis.call('ZADD', KEYS[1], 'NX', ARGV[5], ARGV[4])
  return {ARGV[1]}
end
return false
)lua";

// KEYS[1] node set; ARGV[1] this node; ARGV[2] node key prefix; ARGV[3] players key prefix.
// -> {game, count, game, count...} summed over the other live nodes; gone ones leave the set.
inline constexpr const char* kOtherPlayers = R"lua(
local totals = {}
for _, n in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if n ~= ARGV[1] then
    if redis.call('EXISTS', ARGV[2] .. n) == 0 then
      redis.call('SREM', KEYS[1], n)
    else
      local h = redis.call('HGETALL', ARGV[3] .. n)
      for i = 1, #h, 2 do totals[h[i]] = (totals[h[i]] or 0) + tonumber(h[i + 1]) end
    end
  end
end
local out = {}
for g, c in pairs(totals) do
  out[#out + 1] = g
  out[#out + 1] = tostring(c)
end
return out
)lua";

}  // namespace pondra::server::directory_scripts
