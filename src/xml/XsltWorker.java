// The long-lived XSLT child of xml/xslt_worker.h: Saxon-HE kept warm in one
// Java process, so that the big rule stylesheets are compiled once rather than
// on every validation.
//
// Protocol on standard input and output, one request at a time, integers big-endian:
//   request:  int32 n, n bytes of the stylesheet path (UTF-8);
//             int64 the most output bytes allowed; int32 m, m bytes of the document
//   answer:   one status byte ('O' output, 'E' error text, 'L' output over the limit),
//             int32 k, k bytes (the output, or the error text in UTF-8)
// A compiled stylesheet is reused only while the file's bytes are the same, so
// a changed file is compiled again; each request gets a new transformer. The
// end of standard input (the caller has gone) ends the worker at once, also in
// the middle of a transformation. Anything else that writes to System.out goes
// to standard error, which keeps the answers intact.
//
// `XsltWorker --train STYLESHEET DOCUMENT` runs one transformation and exits:
// the build runs it to record the classes a first request loads (the class
// archive beside the jar).
import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.SynchronousQueue;
import javax.xml.transform.ErrorListener;
import javax.xml.transform.TransformerException;
import javax.xml.transform.sax.SAXSource;
import javax.xml.transform.stream.StreamSource;
import net.sf.saxon.s9api.Processor;
import net.sf.saxon.s9api.SaxonApiException;
import net.sf.saxon.s9api.Serializer;
import net.sf.saxon.s9api.XsltCompiler;
import net.sf.saxon.s9api.XsltExecutable;
import net.sf.saxon.s9api.XsltTransformer;
import org.xml.sax.InputSource;
import org.xml.sax.XMLReader;

public final class XsltWorker {
  private static final int MAX_COMPILED = 4;

  private static final class Request {
    String stylesheet;
    long maxOutput;
    byte[] document;
  }

  private static final class OverLimit extends IOException {
    private static final long serialVersionUID = 1L;
  }

  // Refuses to grow past its limit, so a runaway stylesheet cannot fill the heap.
  private static final class LimitedBuffer extends ByteArrayOutputStream {
    private final long limit;

    LimitedBuffer(long limit) {
      this.limit = limit;
    }

    @Override
    public synchronized void write(int b) {
      check(1);
      super.write(b);
    }

    @Override
    public synchronized void write(byte[] b, int off, int len) {
      check(len);
      super.write(b, off, len);
    }

    private void check(int more) {
      if (count + (long) more > limit) throw new IllegalStateException(new OverLimit());
    }
  }

  // Collects what Saxon reports, for the error answer.
  private static final class Messages implements ErrorListener {
    final List<String> texts = new ArrayList<>();

    @Override
    public void warning(TransformerException e) {}

    @Override
    public void error(TransformerException e) {
      texts.add(e.getMessageAndLocation());
    }

    @Override
    public void fatalError(TransformerException e) {
      texts.add(e.getMessageAndLocation());
    }
  }

  // A compiled stylesheet and the file bytes it was compiled from.
  private static final class Compiled {
    final byte[] bytes;
    final XsltExecutable executable;

    Compiled(byte[] bytes, XsltExecutable executable) {
      this.bytes = bytes;
      this.executable = executable;
    }
  }

  private final Processor processor = new Processor(false);
  private final Map<String, Compiled> compiled =
      new LinkedHashMap<String, Compiled>(8, 0.75f, true) {
        @Override
        protected boolean removeEldestEntry(Map.Entry<String, Compiled> eldest) {
          return size() > MAX_COMPILED;
        }
      };

  public static void main(String[] args) throws Exception {
    if (args.length == 3 && args[0].equals("--train")) {
      train(args[1], args[2]);
      return;
    }
    System.setOut(new PrintStream(new FileOutputStream(FileDescriptor.err), true));
    DataInputStream in = new DataInputStream(new BufferedInputStream(System.in, 1 << 16));
    DataOutputStream out =
        new DataOutputStream(
            new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16));
    SynchronousQueue<Request> requests = new SynchronousQueue<>();
    Thread reader =
        new Thread(
            () -> {
              try {
                for (; ; ) requests.put(read(in));
              } catch (Exception e) {
                // End of input or a broken request: nobody is waiting for an answer.
              }
              Runtime.getRuntime().halt(0);
            });
    reader.setDaemon(true);
    reader.start();
    XsltWorker worker = new XsltWorker();
    for (; ; ) {
      Request request = requests.take();
      worker.answer(request, out);
      out.flush();
    }
  }

  private static void train(String stylesheet, String document) throws Exception {
    Request request = new Request();
    request.stylesheet = stylesheet;
    request.maxOutput = 1 << 20;
    request.document = Files.readAllBytes(new File(document).toPath());
    ByteArrayOutputStream answer = new ByteArrayOutputStream();
    DataOutputStream out = new DataOutputStream(answer);
    new XsltWorker().answer(request, out);
    out.flush();
    byte[] bytes = answer.toByteArray();
    if (bytes[0] != 'O') {
      System.err.write(bytes, 5, bytes.length - 5);
      System.err.println();
      System.exit(1);
    }
  }

  private static Request read(DataInputStream in) throws IOException {
    Request r = new Request();
    byte[] path = new byte[in.readInt()];
    in.readFully(path);
    r.stylesheet = new String(path, StandardCharsets.UTF_8);
    r.maxOutput = in.readLong();
    r.document = new byte[in.readInt()];
    in.readFully(r.document);
    return r;
  }

  private static void send(DataOutputStream out, char status, byte[] bytes, int length)
      throws IOException {
    out.writeByte(status);
    out.writeInt(length);
    out.write(bytes, 0, length);
  }

  private void answer(Request request, DataOutputStream out) throws IOException {
    Messages messages = new Messages();
    LimitedBuffer output = new LimitedBuffer(request.maxOutput);
    try {
      XsltTransformer transformer = executable(request.stylesheet, messages).load();
      transformer.setErrorListener(messages);
      transformer.setSource(source(request.document));
      Serializer serializer = processor.newSerializer(output);
      transformer.setDestination(serializer);
      transformer.transform();
      send(out, 'O', output.toByteArray(), output.size());
    } catch (Throwable e) {
      if (overLimit(e)) {
        send(out, 'L', new byte[0], 0);
        return;
      }
      if (e instanceof Error && !(e instanceof StackOverflowError)) throw (Error) e;
      StringBuilder text = new StringBuilder();
      for (String t : messages.texts) text.append(t).append('\n');
      text.append(e.getMessage() == null ? e.toString() : e.getMessage());
      byte[] bytes = text.toString().getBytes(StandardCharsets.UTF_8);
      send(out, 'E', bytes, bytes.length);
    }
  }

  private static boolean overLimit(Throwable e) {
    for (Throwable t = e; t != null; t = t.getCause()) {
      if (t instanceof OverLimit) return true;
    }
    return false;
  }

  private XsltExecutable executable(String path, Messages messages) throws Exception {
    File file = new File(path);
    byte[] bytes = Files.readAllBytes(file.toPath());
    Compiled known = compiled.get(path);
    if (known != null && Arrays.equals(known.bytes, bytes)) return known.executable;
    XsltCompiler compiler = processor.newXsltCompiler();
    compiler.setErrorListener(messages);
    StreamSource source = new StreamSource(new ByteArrayInputStream(bytes));
    source.setSystemId(file.toURI().toString());
    XsltExecutable executable = compiler.compile(source);
    compiled.put(path, new Compiled(bytes, executable));
    return executable;
  }

  // The document as Saxon's own parser reads it, with document type
  // declarations refused (the caller has already refused them).
  private SAXSource source(byte[] document) throws Exception {
    XMLReader parser = processor.getUnderlyingConfiguration().getSourceParser();
    parser.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
    InputSource input = new InputSource(new ByteArrayInputStream(document));
    return new SAXSource(parser, input);
  }
}
