#include "Data/Code/ExprFixture.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <pthread.h>
#endif

namespace quorlan::test {

void onDeepStack(const std::function<void()>& f) {
#if defined(__SANITIZE_ADDRESS__)
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{256} << 20);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)) != 0) {
    pthread_attr_destroy(&attr);
    f();
    return;
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
#else
  f();
#endif
}

}  // namespace quorlan::test
