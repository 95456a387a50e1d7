// A small TCP proxy on loopback that delays every byte by a fixed time in each direction, as a
// distant server would: it listens on 127.0.0.1 (a free port) and passes each connection on to a
// port of 127.0.0.1. Bounded: at most kConexiones connections at once (more are refused) and at
// most kEnCamino bytes on their way per direction (the reader waits for the writer beyond that).
// Ended connections are dropped at the next accept.
//
// It counts round trips: a client's sending that follows an answer of the server (or opens the
// connection) starts one, as the client then waits for the next answer.
//
// The delay is what it says: bytes are due at the kernel's time of their arrival (not at the
// time the reading thread woke, which on a busy machine is a millisecond or more later) plus
// the delay, and the writing thread sleeps to kMargen before that and waits the rest on the CPU
// (a sleeping thread wakes that much late as well). Both sockets of a pair send at once
// (TCP_NODELAY): a small write never waits for the other side's acknowledgement.
#pragma once

#include <arpa/inet.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ov::bench {

class TProxyRetardo {
 public:
  static constexpr int kConexiones = 16;
  static constexpr size_t kEnCamino = 8 << 20;
  static constexpr std::chrono::microseconds kMargen{2000};

  // Listens at once; every byte between a client and the port destino waits retardo each way.
  TProxyRetardo(int destino, std::chrono::microseconds retardo) : destino_(destino), retardo_(retardo) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion = Loopback(0);
    if (escucha_ < 0 || ::bind(escucha_, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0 ||
        ::listen(escucha_, kConexiones) != 0)
      throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
    socklen_t largo = sizeof direccion;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo);
    puerto_ = ntohs(direccion.sin_port);
    aceptador_ = std::thread([this] { Aceptar(); });
  }
  ~TProxyRetardo() {
    fin_ = true;
    ::shutdown(escucha_, SHUT_RDWR);
    aceptador_.join();
    ::close(escucha_);
    for (auto& conexion : conexiones_) conexion->Cerrar();
    conexiones_.clear();
  }
  TProxyRetardo(const TProxyRetardo&) = delete;
  TProxyRetardo& operator=(const TProxyRetardo&) = delete;

  int Puerto() const { return puerto_; }
  void SetRetardo(std::chrono::microseconds retardo) { retardo_ = retardo; }
  // Round trips of every connection so far.
  uint64_t Vueltas() const { return vueltas_; }

 private:
  using Reloj = std::chrono::steady_clock;

  static sockaddr_in Loopback(int puerto) {
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(uint16_t(puerto));
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return direccion;
  }

  // When the bytes of a read arrived, by the kernel's stamp of the read (now when it has none).
  static Reloj::time_point Llegada(const msghdr& mensaje) {
    const Reloj::time_point ahora = Reloj::now();
    for (const cmsghdr* c = CMSG_FIRSTHDR(&mensaje); c;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&mensaje), const_cast<cmsghdr*>(c))) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec sello;
      std::memcpy(&sello, CMSG_DATA(c), sizeof sello);
      const auto real =
          std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(sello.tv_sec) + std::chrono::nanoseconds(sello.tv_nsec)));
      const auto antes = std::chrono::system_clock::now() - real;
      return antes > Reloj::duration::zero() ? ahora - std::chrono::duration_cast<Reloj::duration>(antes) : ahora;
    }
    return ahora;
  }

  // Until the time: asleep to kMargen before it, then on the CPU.
  static void EsperarHasta(Reloj::time_point cuando) {
    std::this_thread::sleep_until(cuando - kMargen);
    while (Reloj::now() < cuando) {
    }
  }

  // One direction of a connection: a reader stamps what arrives, a writer sends it when due.
  class Sentido {
   public:
    // alLlegar runs as bytes arrive, alEntregar as they are passed on.
    Sentido(int desde, int hacia, const std::atomic<std::chrono::microseconds>& retardo, std::function<void()> alLlegar,
            std::function<void()> alEntregar)
        : desde_(desde),
          hacia_(hacia),
          retardo_(retardo),
          alLlegar_(std::move(alLlegar)),
          alEntregar_(std::move(alEntregar)) {}
    bool Terminado() const { return terminado_; }
    void Empezar() {
      lector_ = std::thread([this] { Leer(); });
      escritor_ = std::thread([this] { Escribir(); });
    }
    void Esperar() {
      if (lector_.joinable()) lector_.join();
      if (escritor_.joinable()) escritor_.join();
    }

   private:
    struct Trozo {
      Reloj::time_point cuando;
      std::string datos;
    };
    void Leer() {
      char buffer[65536];
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      for (;;) {
        iovec iov{buffer, sizeof buffer};
        msghdr mensaje{};
        mensaje.msg_iov = &iov;
        mensaje.msg_iovlen = 1;
        mensaje.msg_control = control;
        mensaje.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(desde_, &mensaje, 0);
        const Reloj::time_point llegada = Llegada(mensaje);
        if (n > 0) alLlegar_();
        std::unique_lock lock(mutex_);
        if (n <= 0) {
          cerrado_ = true;
          cambio_.notify_all();
          return;
        }
        cambio_.wait(lock, [this] { return enCamino_ < kEnCamino || roto_; });
        if (roto_) return;
        cola_.push_back({llegada + retardo_.load(), std::string(buffer, size_t(n))});
        enCamino_ += size_t(n);
        cambio_.notify_all();
      }
    }
    void Escribir() {
      for (;;) {
        Trozo trozo;
        {
          std::unique_lock lock(mutex_);
          cambio_.wait(lock, [this] { return !cola_.empty() || cerrado_; });
          if (cola_.empty()) break;
          trozo = std::move(cola_.front());
          cola_.pop_front();
        }
        EsperarHasta(trozo.cuando);
        // Before the bytes go: the other side may answer them at once.
        alEntregar_();
        for (size_t hecho = 0; hecho < trozo.datos.size();) {
          const ssize_t n = ::send(hacia_, trozo.datos.data() + hecho, trozo.datos.size() - hecho, MSG_NOSIGNAL);
          if (n <= 0) {
            std::lock_guard lock(mutex_);
            roto_ = true;
            cambio_.notify_all();
            ::shutdown(desde_, SHUT_RDWR);
            terminado_ = true;
            return;
          }
          hecho += size_t(n);
        }
        std::lock_guard lock(mutex_);
        enCamino_ -= trozo.datos.size();
        cambio_.notify_all();
      }
      ::shutdown(hacia_, SHUT_WR);
      terminado_ = true;
    }

    int desde_, hacia_;
    const std::atomic<std::chrono::microseconds>& retardo_;
    const std::function<void()> alLlegar_, alEntregar_;
    std::mutex mutex_;
    std::condition_variable cambio_;
    std::deque<Trozo> cola_;
    size_t enCamino_ = 0;
    bool cerrado_ = false, roto_ = false;
    std::atomic<bool> terminado_ = false;
    std::thread lector_, escritor_;
  };

  // Its round trips go to vueltas.
  struct Conexion {
    Conexion(int cliente, int servidor, const std::atomic<std::chrono::microseconds>& retardo,
             std::atomic<uint64_t>& vueltas)
        : cliente_(cliente),
          servidor_(servidor),
          ida_(
              cliente, servidor, retardo,
              [this, &vueltas] {
                if (respondido_.exchange(false)) ++vueltas;
              },
              [] {}),
          vuelta_(
              servidor, cliente, retardo, [] {}, [this] { respondido_ = true; }) {
      ida_.Empezar();
      vuelta_.Empezar();
    }
    bool Terminada() const { return ida_.Terminado() && vuelta_.Terminado(); }
    void Cerrar() {
      ::shutdown(cliente_, SHUT_RDWR);
      ::shutdown(servidor_, SHUT_RDWR);
      ida_.Esperar();
      vuelta_.Esperar();
      ::close(cliente_);
      ::close(servidor_);
    }
    int cliente_, servidor_;
    std::atomic<bool> respondido_ = true;
    Sentido ida_, vuelta_;
  };

  void Aceptar() {
    for (;;) {
      const int cliente = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fin_) {
        if (cliente >= 0) ::close(cliente);
        return;
      }
      if (cliente < 0) continue;
      std::erase_if(conexiones_, [](const std::unique_ptr<Conexion>& conexion) {
        if (!conexion->Terminada()) return false;
        conexion->Cerrar();
        return true;
      });
      if (int(conexiones_.size()) >= kConexiones) {
        ::close(cliente);
        continue;
      }
      const int servidor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in direccion = Loopback(destino_);
      if (servidor < 0 || ::connect(servidor, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0) {
        if (servidor >= 0) ::close(servidor);
        ::close(cliente);
        continue;
      }
      const int si = 1;
      for (const int s : {cliente, servidor}) {
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &si, sizeof si);
        ::setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &si, sizeof si);
      }
      conexiones_.push_back(std::make_unique<Conexion>(cliente, servidor, retardo_, vueltas_));
    }
  }

  int destino_;
  std::atomic<std::chrono::microseconds> retardo_;
  int escucha_ = -1;
  int puerto_ = 0;
  std::atomic<bool> fin_ = false;
  std::atomic<uint64_t> vueltas_ = 0;
  std::thread aceptador_;
  std::vector<std::unique_ptr<Conexion>> conexiones_;
};

}  // namespace ov::bench
