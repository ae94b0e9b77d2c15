#include "transport/mailbox.h"

#include <boost/asio/post.hpp>

#include "transport/websocket_session.h"

namespace pondra::server {

void Mailbox::Enlist(std::shared_ptr<WebSocketSession> session) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(session));
    post = !posted_;
    posted_ = true;
  }
  if (post) boost::asio::post(io_, [this] { Deliver(); });
}

void Mailbox::Deliver() {
  {
    std::lock_guard lock(mutex_);
    delivering_.swap(ready_);
    posted_ = false;
  }
  for (auto& session : delivering_) session->Flush(*this);
  delivering_.clear();
}

}  // namespace pondra::server
